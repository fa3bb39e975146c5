#pragma once
// A project file through the real editor: opened from the command line, the editor ended by
// SIGTERM, and what it kept compared with what was written.
#include <filesystem>
#include <string>

namespace TestSupport {

// Writes the editor's settings into `data` (log to standard error, resume on, no backups), opens
// `file` in the editor and ends it; expects a log without errors or dropped objects and a resume
// file equal to `written`.
void expectEditorKeepsProject(const std::filesystem::path& data, const std::filesystem::path& file,
                              const std::string& written);

// What one bench_render run left: whether it ended with exit 0, its standard output and its log.
struct BenchRun {
    bool succeeded = false;
    std::string out;
    std::string log;
};
// Runs bench_render over the first `frames` frames of `file` with the settings in `data` (log to
// standard error unless `data` has its own lumora2.ini), writing the frames to `avi` when given.
BenchRun runBenchRender(const std::filesystem::path& data, const std::filesystem::path& file, int frames,
                        const std::filesystem::path& avi = {});

// Renders the first `frames` frames of `file` through bench_render (settings in `data`, log to
// standard error) and expects exit 0, the frame count in its report and no ERROR; answers its
// log for further checks. The test is skipped where bench_render is not built.
std::string expectBenchRenders(const std::filesystem::path& data, const std::filesystem::path& file, int frames);

} // namespace TestSupport
