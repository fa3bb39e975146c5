/*
 * Runs command-line tools and returns what they print, so that tests can compare files with what
 * ffprobe and ffmpeg read in them. runTool reports the exit code without judging it; runChecked
 * turns a nonzero one into an exception, and the probing and decoding functions all go through it.
 * Standard output comes through a pipe while standard error goes to a temporary file, so a single
 * read loop is enough and a talkative tool cannot block on its messages.
 */
#include "tests/io/media_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace TestSupport {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += word + " ";
    return line;
}

ToolRun runChecked(const std::vector<std::string>& words) {
    ToolRun run = runTool(words);
    if (run.exitCode != 0)
        throw std::runtime_error(describe(words) + "failed (" + std::to_string(run.exitCode) + "):\n" + run.messages);
    return run;
}

} // namespace

ToolRun runTool(const std::vector<std::string>& words) {
    static std::atomic<unsigned> counter{0};
    const fs::path messages = fs::temp_directory_path() /
                              ("lumora2-tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".log");
    int pipe[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; one that held
    // the write end would delay the end of the output. The copy made for the child's standard
    // output does not carry the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    // argv needs writable char pointers, which the const words cannot give.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (auto& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A tool that reads its input finds the end at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    ToolRun run;
    if (spawned != 0) {
        ::close(pipe[0]);
        throw std::system_error(spawned, std::generic_category(), "cannot start " + words.front());
    }
    char buffer[65536];
    // The output is read to its end before the wait, since a child blocked on a full pipe would
    // never exit. The end comes only because the parent has closed its own write end.
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.output.append(buffer, std::size_t(got));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A tool that ends itself gives its own code; one killed by signal 9 gives 128 + 9 = 137, so
    // runChecked sees a failure as well.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(messages, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.messages = text.str();
    std::error_code ignored;
    fs::remove(messages, ignored);
    return run;
}

std::vector<ProbedStream> probeStreams(const fs::path& file) {
    // -count_frames makes ffprobe decode the streams, which is what fills in nb_read_frames.
    const ToolRun run = runChecked({"ffprobe", "-v", "error", "-count_frames", "-show_streams", file.string()});
    std::vector<ProbedStream> streams;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]") {
            streams.emplace_back();
            continue;
        }
        const auto equals = line.find('=');
        // This skips lines before the first stream and lines without a value, such as the closing
        // [/STREAM].
        if (streams.empty() || equals == std::string::npos) continue;
        // The split is at the first equals sign, so a value may contain more of them. A repeated
        // key keeps its last value.
        streams.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return streams;
}

std::string decodeVideo(const fs::path& file, const std::string& pixelFormat) {
    // Raw video has no headers, so the frames follow each other directly: 64x48 in bgr24 is 9216
    // bytes a frame.
    return runChecked({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f", "rawvideo",
                       "-pix_fmt", pixelFormat, "-"})
        .output;
}

std::string decodeAudio(const fs::path& file, const std::string& sampleFormat) {
    // The sample format is passed as the output format, which gives bare samples without a file
    // header.
    return runChecked(
               {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-f", sampleFormat, "-"})
        .output;
}

} // namespace TestSupport
