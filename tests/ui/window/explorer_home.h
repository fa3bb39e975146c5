#pragma once
// A home folder of the test program's own, with a desktop folder named by the XDG user dirs file.
// GLib reads HOME and the user dirs once per process, so the environment is set before any test
// runs (a global test environment) and stays for the whole program.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace TestSupport {

class ExplorerHome : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<TempDir>();
        home_ = folder_->path() / "home";
        desktop_ = home_ / "Arbeitsfläche";
        std::filesystem::create_directories(desktop_);
        writeFile(folder_->path() / "config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_->path() / "config").c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

    static const std::filesystem::path& home() { return home_; }
    static const std::filesystem::path& desktop() { return desktop_; }

private:
    std::unique_ptr<TempDir> folder_;
    static inline std::filesystem::path home_;
    static inline std::filesystem::path desktop_;
};

} // namespace TestSupport
