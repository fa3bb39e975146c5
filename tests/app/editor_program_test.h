#pragma once
// The fixture of whole-program tests that drive the real editor on one project with xdotool: a
// temporary folder holding the editor's data folder and the project file.
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <filesystem>
#include <memory>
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

    TempDir temp;

private:
    std::string projectName_;
};

} // namespace TestSupport
