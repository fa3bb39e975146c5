#pragma once
// The fixture of whole-program tests that drive the real editor on one project with xdotool: a
// temporary folder holding the editor's data folder and the project file.
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

    TempDir temp;

private:
    std::string projectName_;
};

} // namespace TestSupport
