/*
 * Gives tests a scratch folder, whole-file access in bytes, the path of the source tree and a
 * temporary comma-decimal locale. The folder and the locale belong to objects whose destructors
 * undo what the constructors did, so each lasts for the scope of its object.
 */
#include "tests/test_support.h"

#include "tests/temp_folders.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace TestSupport {

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    const std::string prefix = "lumora2-test-";
    removeFoldersOfEndedProcesses(base, prefix);
    for (;;) {
        auto candidate = base / (prefix + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::error_code error;
        // False for a name that already exists, so a folder is taken only when this call made it;
        // otherwise another number is drawn.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

std::filesystem::path sourceRoot() {
    const char* source = std::getenv("LUMORA2_TEST_SOURCE");
    // A variable set to an empty string counts as unset.
    return source && *source ? std::filesystem::path(source) : std::filesystem::path(LUMORA2_SOURCE_DIR);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

CommaDecimalLocale::CommaDecimalLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string returned here.
    previous_ = current ? current : "C";
    // Systems spell the same locale differently; a name that fails leaves the locale unchanged and
    // the next is tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            available_ = true;
            return;
        }
    }
}

CommaDecimalLocale::~CommaDecimalLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

} // namespace TestSupport
