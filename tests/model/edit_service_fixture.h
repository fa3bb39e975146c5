#pragma once
// An edit service over a fresh data folder, with project files in a small text form of its own
// (so that reads and writes can be made to fail), a recording message box and a trace of the
// scene and frame listeners.
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"
#include "model/edit_service.h"
#include "model/project.h"
#include "model/project_file_access.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/model/fake_effects.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace EditTest {

// "fake-lmp2", the stored path, the current scene number and the root scene's name, one a line.
class TextProjectFiles : public Edit::ProjectFileAccess {
public:
    struct State {
        bool failWrites = false;
        std::vector<std::string> written;
        std::vector<std::string> relocated;
    };
    explicit TextProjectFiles(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void read(Edit::Project& project, const std::string& path) override {
        std::string text;
        if (!System::File::readAll(path, text))
            throw System::buildMessageException("TextProjectFiles::read", "failed to open file.", path);
        const auto lines = System::split(text, '\n');
        if (lines.size() != 4 || lines[0] != "fake-lmp2")
            throw System::buildMessageException("TextProjectFiles::read", "not a project file.", path);
        project.path = lines[1];
        project.currentSceneNumber = std::stoi(lines[2]);
        project.getScene(0)->name = lines[3];
        project.getScene(project.currentSceneNumber);
    }
    void write(const Edit::Project& project, const std::string& path) override {
        if (state_->failWrites)
            throw System::buildMessageException("TextProjectFiles::write", "failed to write file.", path);
        const auto root = project.findScene(0);
        System::File::writeAtomically(path, contents(project.path, project.currentSceneNumber, root ? root->name : ""));
        state_->written.push_back(path);
    }
    void relocate(Edit::Project&, const std::string& newPath) override { state_->relocated.push_back(newPath); }

    static std::string contents(const std::string& path, int scene, const std::string& rootName) {
        return fmt::format("fake-lmp2\n{}\n{}\n{}", path, scene, rootName);
    }

private:
    std::shared_ptr<State> state_;
};

class EditServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previousBox = System::MessageBox::install(box);
        events.sceneListeners.add([this](int number) { trace.push_back(fmt::format("scene {}", number)); });
        events.frameListeners.add([this](int frame) { trace.push_back(fmt::format("frame {}", frame)); });
        service = makeService();
    }
    void TearDown() override {
        service.reset();
        System::MessageBox::install(previousBox);
    }

    // With realFiles the project file reader and writer, else the text form above.
    std::unique_ptr<Edit::EditService> makeService(bool realFiles = false) {
        auto made = std::make_unique<Edit::EditService>(
            &events, &undo, realFiles ? nullptr : std::make_unique<TextProjectFiles>(files));
        made->arguments = std::vector<std::string>{};
        return made;
    }

    // Writes a project file in the data folder whose stored path is its own; answers its path.
    std::string writeProject(const std::string& name, const std::string& rootName, int scene = 0) {
        const std::string path = data.file(name);
        data.write(name, TextProjectFiles::contents(path, scene, rootName));
        return path;
    }
    std::string backupFolder() const { return data.file("Backup"); }
    std::vector<std::string> backupFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(backupFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> historyEntries() const {
        std::vector<std::string> list;
        for (const auto* entry : service->projectHistory.getFileList()) list.push_back(*entry);
        return list;
    }
    std::string rootName() const { return service->project.findScene(0)->name; }

    TestSupport::DataFolder data;
    FakeEffects::FakeRegistry registry;
    Event::EventService events;
    Undo::UndoService undo;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
    std::shared_ptr<TextProjectFiles::State> files = std::make_shared<TextProjectFiles::State>();
    std::vector<std::string> trace;
    std::unique_ptr<Edit::EditService> service;
};

} // namespace EditTest
