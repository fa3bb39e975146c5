/*
 * Makes media files by running ffmpeg and keeps them in one folder as a cache. makeMedia does the
 * work: it compares the arguments with those recorded beside the file, and on a difference runs
 * ffmpeg into a temporary name, renames the result into place and records the arguments last.
 * makeWave and makeImage only build argument lists for it. The functions at the end are
 * independent of this and assemble RIFF WAVE bytes in memory.
 */
#include "tests/io/media_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace TestSupport {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string and no error; makeMedia relies
// on this when no command has been recorded yet.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Written beside the target and renamed over it, so that test programs running at once never see
// half a file.
void writeAtomically(const fs::path& target, const std::string& bytes, const fs::path& temporary) {
    {
        // The inner block closes the stream, so all bytes are handed over before the rename makes
        // the file visible.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(temporary, target);
}

bool ffmpegInstalled() {
    const char* path = std::getenv("PATH");
    // Without PATH the two usual folders are searched. Empty entries in PATH are skipped.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / "ffmpeg").c_str(), X_OK) == 0) return true;
    return false;
}

std::string number(double value) {
    char text[32];
    // to_chars gives the shortest text that reads back as the same value, with a point in every
    // locale: 0.25 becomes "0.25". It writes no terminating zero, so result.ptr marks the end.
    auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// A name no other process or call uses at the same time, keeping the extension for ffmpeg.
fs::path temporaryBeside(const fs::path& target) {
    // The process id separates programs and the counter separates calls: tone.wav in process 4711
    // gives .tmp-4711-0-tone.wav, then .tmp-4711-1-tone.wav. Staying in the target's folder keeps
    // the later rename within one file system.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + target.filename().string());
}

} // namespace

fs::path mediaFolder() {
    std::error_code error;
    // The error_code form does not throw, so an unreadable link leads to the temporary folder
    // instead.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // build/bin/<program> -> build/test_media
    fs::path folder =
        error ? fs::temp_directory_path() / "lumora2-test-media" : program.parent_path().parent_path() / "test_media";
    fs::create_directories(folder);
    return folder;
}

fs::path makeMedia(const std::string& name, const std::vector<std::string>& arguments) {
    const fs::path target = mediaFolder() / name;
    const fs::path commandFile = mediaFolder() / (name + ".command");
    std::string command;
    // The line break after each argument keeps {"a", "b"} apart from {"a b"}. Only this text is
    // compared later, not the contents of input files it names.
    for (const auto& argument : arguments) command += argument + "\n";
    if (fs::exists(target) && readAll(commandFile) == command) return target;

    // Checked after the cache, so files already made are usable without ffmpeg.
    if (!ffmpegInstalled())
        throw std::runtime_error("the media fixtures are made with the ffmpeg command-line tool, which is not "
                                 "installed: run tools/setup.sh (ffmpeg is in tools/packages.txt)");
    const fs::path output = temporaryBeside(target);
    const fs::path log = temporaryBeside(mediaFolder() / (name + ".log"));
    std::vector<std::string> words = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(output.string());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until the program
    // is started.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order matters: standard output goes to the log first, then standard error is made a copy
    // of it, so both end up in the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "cannot start ffmpeg");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const std::string messages = readAll(log);
    std::error_code ignored;
    fs::remove(log, ignored);
    // A signal, a nonzero exit code or a missing output all count as failure. The target has not
    // been touched by then, so an earlier file of that name stays.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(output)) {
        fs::remove(output, ignored);
        std::string line;
        for (const auto& word : words) line += word + " ";
        throw std::runtime_error("ffmpeg could not make " + name + ":\n" + line + "\n" + messages);
    }
    fs::rename(output, target);
    // If a first run stops before this line, the file has no recorded command and the next call
    // makes it anew.
    writeAtomically(commandFile, command, temporaryBeside(commandFile));
    return target;
}

fs::path makeWave(const std::string& name, const std::string& codec, int rate, double seconds,
                  const std::string& expression) {
    return makeMedia(name, {"-f", "lavfi", "-i",
                            "aevalsrc=exprs=" + expression + ":s=" + std::to_string(rate) + ":d=" + number(seconds),
                            "-c:a", codec});
}

fs::path makeImage(const std::string& name, int width, int height, const std::string& pixelFormat) {
    // One frame is taken from the one-second source, and -update 1 lets ffmpeg write it under a
    // plain name without a number pattern.
    return makeMedia(name, {"-f", "lavfi", "-i",
                            "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":duration=1",
                            "-frames:v", "1", "-update", "1", "-pix_fmt", pixelFormat});
}

std::string littleEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    // Shifting puts the lowest byte first whatever the machine's own order: 0x01020304 becomes 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string waveFormatBytes(const WaveFormat& format) {
    const auto little16 = [](std::uint16_t value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    // The defaults give 2 * 16 / 8 = 4 bytes per block and 4 * 44100 = 176400 bytes per second. A
    // nonzero field is written as given, even when it contradicts the others.
    const std::uint16_t blockAlign =
        format.blockAlign ? format.blockAlign : static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
    const std::uint32_t averageBytes = format.averageBytes ? format.averageBytes : blockAlign * format.sampleRate;
    return little16(format.formatTag) + little16(format.channels) + littleEndian32(format.sampleRate) +
           littleEndian32(averageBytes) + little16(blockAlign) + little16(format.bitsPerSample);
}

std::string riffWave(const std::vector<std::pair<std::string, std::string>>& chunks, long long riffSize) {
    std::string body = "WAVE";
    for (const auto& [code, bytes] : chunks) {
        // The chunk's size field leaves out the padding byte: a body of 3 bytes states 3 but takes
        // 8 + 3 + 1 = 12 bytes.
        body += code + littleEndian32(static_cast<std::uint32_t>(bytes.size())) + bytes;
        if (bytes.size() % 2) body += '\0';
    }
    // The computed size counts "WAVE" and the chunks but not the 8 bytes in front. A riffSize of 0
    // is written as 0; only negative values ask for the computed size.
    const auto size = riffSize >= 0 ? static_cast<std::uint32_t>(riffSize) : static_cast<std::uint32_t>(body.size());
    return "RIFF" + littleEndian32(size) + body;
}

} // namespace TestSupport
