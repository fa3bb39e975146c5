#pragma once
// The edit commands on an edit service of their own: each case compares the timeline through the
// saved project text, and checks the log line and that undo and redo give back the states before
// and after the command.
#include "foundation/file.h"
#include "model/edit_command.h"
#include "model/object.h"
#include "tests/captured_log.h"
#include "tests/model/edit_service_fixture.h"
#include "tests/model/saved_timeline.h"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EditTest {

using ObjectHandle = std::shared_ptr<Edit::Object>;

class EditCommands : public EditServiceFixture {
protected:
    Edit::Scene& scene() { return *service->getCurrentScene(); }

    // Places objects outside any command, as a loaded project holds them.
    ObjectHandle place(int layer, int start, int end, const char* effect = "画像ファイル") {
        Edit::UpdateSection section;
        service->beginUpdateSection(section);
        auto object = scene().createObject(effect, layer, start, end);
        section.flushLayers = true;
        service->endUpdateSection(section);
        return object;
    }
    void select(std::initializer_list<ObjectHandle> objects) {
        for (const auto& object : objects) service->selectObject(object, false);
    }

    std::string timeline() {
        const std::string path = data.file("timeline.lmp2");
        service->project.saveProjectFile(path);
        std::string text;
        System::File::readAll(path, text);
        return savedTimeline(text);
    }

    // The INFO lines of the edit commands, "source: text".
    std::vector<std::string> commandLog() const {
        std::vector<std::string> lines;
        for (const auto& line : log.find("INFO"))
            if (line.source.starts_with("Edit::EditCommand::"))
                lines.push_back(line.source.substr(19) + ": " + line.text);
        return lines;
    }

    // Runs the command and checks that it leaves one step that undo and redo take back and forth.
    // The focus is no part of a step, so undo and redo are compared without it.
    void expectOneStep(const std::function<void()>& command, const std::string& after) {
        const auto withoutFocus = [](std::string text) {
            std::erase(text, '*');
            return text;
        };
        const std::string before = timeline();
        const std::size_t steps = scene().undoHistory.steps.size();
        command();
        EXPECT_EQ(timeline(), after);
        ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
        undo.undo();
        EXPECT_EQ(withoutFocus(timeline()), withoutFocus(before)) << "undo";
        undo.redo();
        EXPECT_EQ(withoutFocus(timeline()), withoutFocus(after)) << "redo";
    }

    std::vector<std::string> clipboard() const {
        std::vector<std::string> copies;
        for (const auto& copy : service->clipboard.objects)
            copies.push_back(fmt::format("{}:{},{}", copy->layer, copy->start, copy->end));
        return copies;
    }

    TestSupport::CapturedLog log;
};

} // namespace EditTest
