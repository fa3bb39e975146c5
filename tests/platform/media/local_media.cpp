/*
 * Makes test media by running the ffmpeg tool and reuses a file while its name is asked for with
 * the same arguments. The lock is held until the child process ends, so threads cannot write one
 * file at the same time.
 */
#include "tests/platform/media/local_media.h"

#include "tests/test_support.h"

#include <map>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace LocalMedia {

std::filesystem::path makeMedia(const std::string& name, const std::vector<std::string>& arguments) {
    static TestSupport::TempDir folder;
    static std::mutex mutex;
    static std::map<std::string, std::vector<std::string>> made;
    std::lock_guard lock(mutex);
    auto file = folder.path() / name;
    if (auto found = made.find(name); found != made.end() && found->second == arguments) return file;
    std::vector<std::string> words = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(file.string());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg could not make " + name);
    // Recorded only after success, so a failed run is tried again. Other arguments under a known
    // name overwrite the file that earlier callers received.
    made[name] = arguments;
    return file;
}

} // namespace LocalMedia
