#pragma once
// Starts the real editor (build/bin/lumora2) for tests, with its data folder in a temporary
// folder and its standard error kept in a file.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The editor next to the test program.
std::filesystem::path editorPath();

class ProgramProcess {
public:
    // Starts the editor with LUMORA2_DATA = dataFolder and the arguments; without a display
    // DISPLAY is removed. Each "NAME=value" of `environment` replaces that variable ("NAME="
    // removes it).
    ProgramProcess(const std::filesystem::path& dataFolder, bool withDisplay = true,
                   const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {});
    // Kills the editor when it still runs.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int number) const;
    // The exit code once the editor ended within the time; -1 on time-out, -2 when a signal
    // ended it.
    int wait(int timeoutMs);
    // What the editor wrote to standard error so far.
    std::string errorOutput() const;
    // Waits until the editor has written the text to standard error; false when it ended or the
    // time ran out first.
    bool waitForOutput(const std::string& text, int timeoutMs = 30000);
    // Waits until the text stands at least `count` times in standard error (a save logged twice).
    bool waitForCount(const std::string& text, int count, int timeoutMs = 10000);

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::filesystem::path errorFile_;
};

// How often `needle` occurs in `text`.
int countOccurrences(const std::string& text, const std::string& needle);

// The file's content once it holds (with `present` false: no longer holds) the text, or its last
// content after 5 s: the editor logs a save before the file is written.
std::string waitForFileText(const std::filesystem::path& path, const std::string& text, bool present = true);
// The same once `done` accepts the content.
std::string waitForFile(const std::filesystem::path& path, const std::function<bool(const std::string&)>& done);

} // namespace TestSupport
