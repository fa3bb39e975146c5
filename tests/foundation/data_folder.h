#pragma once
// Points %AppData% (and the folders under it) at a fresh temporary folder for one test, through
// the environment variable the path layer reads. %AppInstall% stays the test program's folder,
// which holds the program's default conf files.
#include "foundation/file_name.h"
#include "tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestSupport {

class DataFolder {
public:
    DataFolder() {
        ::setenv("LUMORA2_DATA", folder_.str().c_str(), 1);
        System::FileName::initializeVariableList();
    }
    ~DataFolder() { ::unsetenv("LUMORA2_DATA"); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::string file(const std::string& name) const { return (folder_.path() / name).string(); }
    void write(const std::string& name, const std::string& text) const { writeFile(folder_.path() / name, text); }
    std::string read(const std::string& name) const { return readFile(folder_.path() / name); }

private:
    TempDir folder_;
};

} // namespace TestSupport
