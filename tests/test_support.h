#pragma once
// Small helpers shared by the tests of every folder.
#include <filesystem>
#include <string>

namespace TestSupport {

// A fresh folder under the system temporary folder ("lumora2-test-<pid>-<n>"), removed when the
// object goes; the folders of test processes that ended without removing theirs (killed, crashed)
// go when the next one is made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The source tree: LUMORA2_TEST_SOURCE when set (CTest sets it), else the tree the tests were
// built from.
std::filesystem::path sourceRoot();

// Writes bytes to a file, creating its folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// Reads a whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// Switches LC_ALL to a comma-decimal locale for the life of the object; available() is false when
// no such locale is installed on the machine.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    bool available() const { return available_; }

private:
    bool available_ = false;
    std::string previous_;
};

} // namespace TestSupport
