#pragma once
// A folder of one benchmark run under the system's temporary folder, removed with everything in it
// when the object goes: at the end of a case, on the way out of a case that throws, or at the
// program's end for one made once for the whole run.
#include "tests/temp_folders.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace BenchSupport {

class TempFolder {
public:
    // "lumora2_<name>_<process id>-<n>", n counting the folders this process made.
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("lumora2_" + name + "_" + std::to_string(::getpid()) + "-" + std::to_string(nextNumber()))) {
        // Those of runs that were killed or crashed go first.
        TestSupport::removeFoldersOfEndedProcesses(path_.parent_path(), "lumora2_" + name + "_");
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static unsigned nextNumber() {
        static std::atomic<unsigned> number{0};
        return number++;
    }

    std::filesystem::path path_;
};

} // namespace BenchSupport
