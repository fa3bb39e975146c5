#pragma once
// What the explorer's tests share. A home folder of the test program's own, with a desktop folder
// named by the XDG user dirs file: GLib reads HOME and the user dirs once per process, so the
// environment is set before any test runs (a global test environment) and stays for the whole
// program. And the wait for listings, which arrive on the main loop.
#include "tests/test_support.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace TestSupport {

// Iterates the main context until `done` answers true (or ten seconds passed); answers done().
inline bool iterateMainLoopUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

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
