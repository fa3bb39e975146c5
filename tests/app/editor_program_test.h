#pragma once
// The fixture of whole-program tests that drive the real editor on one project with xdotool: a
// temporary folder holding the editor's data folder and the project file, and the steps most of
// them take (the project shown, its first object focused, a file chooser answered).
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace TestSupport {

class EditorProgramTest : public X::DisplayTest {
protected:
    explicit EditorProgramTest(std::string projectName) : projectName_(std::move(projectName)) {}

    std::filesystem::path data() const { return temp.path() / "data"; }
    std::filesystem::path project() const { return temp.path() / projectName_; }
    static void xdotool(const std::string& arguments) { X::run("xdotool " + arguments); }
    // Keeps a screenshot beside the project, for a look after a failure.
    void keep(const std::shared_ptr<GdkPixbuf>& shot, const char* name) const { X::savePng(shot, temp.path() / name); }

    // The x of the object list's rows (top right of the window) and the y of its first object row
    // on the screenshot, unselected ("ButtonBody") or selected; nothing when none shows.
    static int objectListColumn(const X::Geometry& place) { return place.width * 9 / 10; }
    static std::optional<int> firstObjectRow(const std::shared_ptr<GdkPixbuf>& shot, const X::Geometry& place) {
        const int column = objectListColumn(place);
        for (int y = 0; y < place.height * 3 / 10; ++y) {
            const unsigned colour = X::pixel(shot, column, y);
            if (X::near(colour, 0x363636, 6) || X::near(colour, 0x3a5a8a, 40)) return y + 8;
        }
        return std::nullopt;
    }

    // The editor's main window and its place once the window shows and the project has loaded;
    // none when either does not come in time.
    struct Shown {
        unsigned long window = 0;
        X::Geometry place;
    };
    std::optional<Shown> waitForProject(ProgramProcess& editor) const {
        Shown shown;
        shown.window = X::findMainWindow(editor.pid(), 30000);
        if (shown.window == 0 || !editor.waitForOutput("load project file : " + project().string()))
            return std::nullopt;
        const auto place = X::geometry(shown.window);
        if (!place) return std::nullopt;
        shown.place = *place;
        return shown;
    }
    // A click on the object list's first object row focuses that object; the pointer then rests at
    // the window's point (x, y). False when no object row shows.
    static bool focusFirstObject(const Shown& shown, int x, int y) {
        // The list paints its rows a moment after the project is loaded.
        std::optional<int> row;
        for (int i = 0; i < 50 && !row; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto shot = X::screenshot(shown.window);
            row = shot ? firstObjectRow(shot, shown.place) : std::nullopt;
        }
        if (!row) return false;
        const auto point = [&](int px, int py) {
            return std::to_string(shown.place.x + px) + " " + std::to_string(shown.place.y + py);
        };
        xdotool("mousemove " + point(objectListColumn(shown.place), *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
                point(x, y) + " sleep 0.5");
        return true;
    }
    // Answers the file chooser of that title with a whole path: the chooser given the keyboard, the
    // key of its path field (ctrl+l: an open chooser's location, ctrl+a: a save chooser's name),
    // the path and Enter. False when no such chooser shows.
    static bool answerFileChooser(const ProgramProcess& editor, const std::string& title, const char* fieldKey,
                                  const std::filesystem::path& path) {
        if (X::findWindow(editor.pid(), "^" + title + "$", 15000) == 0) return false;
        xdotool("search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync sleep 0.5 key " + fieldKey +
                " sleep 0.5");
        xdotool("type --delay 20 '" + path.string() + "'");
        xdotool("sleep 0.3 key Return");
        return true;
    }

    TempDir temp;

private:
    std::string projectName_;
};

} // namespace TestSupport
