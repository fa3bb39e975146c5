/*
 * Checks how FileName expands a leading %Name% variable, chooses the data folder, splits and
 * validates names and reads file filters. Tests of the variables share the PathVariables fixture,
 * which points the environment at its own folder and then rebuilds the variable list. The other
 * tests hand their input straight to the functions. Tables of cases print the failing row, so a
 * new rule usually means a new row.
 */
#include "foundation/file_name.h"

#include "foundation/file.h"

#include "tests/test_support.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using System::FileName;

std::string programFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Points %AppData% at a fresh folder through LUMORA2_DATA, as every test of data paths does.
class PathVariables : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.str() + "/data root";
        ::setenv("LUMORA2_DATA", data.c_str(), 1);
        // Must follow setenv(), or the list would be built without the folder the tests expect.
        // The folder is only named so far, not created.
        FileName::initializeVariableList();
    }
    void TearDown() override { ::unsetenv("LUMORA2_DATA"); }

    TestSupport::TempDir dir;
    std::string data;
};

TEST_F(PathVariables, ExpandOnlyALeadingKnownVariable) {
    struct Case {
        std::string path;
        std::string expanded;
    };
    // A variable counts only at the very start, in its exact case and with a known name; other
    // texts come back unchanged. The values have no trailing slash, so %Log%/ ends in one slash.
    const Case cases[] = {
        {"%AppData%/system.conf", data + "/system.conf"},
        {"%AppData%", data},
        {"x/%AppData%", "x/%AppData%"},
        {"%Unknown%/a", "%Unknown%/a"},
        {"%appdata%/a", "%appdata%/a"},
        {"%AppData%/a/%AppData%/b", data + "/a/%AppData%/b"}, // only the leading one
        {"%AppInstall%/system.conf", programFolder() + "/system.conf"},
        {"%Log%/", data + "/Log/"},
        {"%Plugin%/*.lmo2", data + "/Plugin/*.lmo2"},
        {"%%/a", "%%/a"},
        {"%", "%"},
        {"", ""},
        {"/abs/path", "/abs/path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName::expandPath(c.path), c.expanded) << c.path;
        std::string inPlace = c.path;
        FileName::expandVariable(inPlace);
        EXPECT_EQ(inPlace, c.expanded) << c.path;
    }
}

TEST_F(PathVariables, DataFoldersAreCreated) {
    for (const char* name :
         {"Plugin", "Script", "Default", "Alias", "Figure", "Transition", "Language", "Backup", "Log"}) {
        std::string variable = std::string("%") + name + "%";
        EXPECT_EQ(FileName::expandPath(variable), data + "/" + name);
        // SetUp() made none of these folders, so finding them shows that building the list or
        // expanding the name creates them.
        EXPECT_TRUE(fs::is_directory(data + "/" + name)) << name;
    }
}

TEST_F(PathVariables, TimestampFileNames) {
    std::string name = FileName::makeTimestampFileName("%Backup%/", "AutoBackup", "lmp2");
    std::regex shape(R"(AutoBackup_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.lmp2)");
    // rfind() from position 0 can match only at the start, which makes this a prefix test. It is
    // fatal because the next check cuts the name by that prefix.
    ASSERT_EQ(name.rfind(data + "/Backup/", 0), 0u) << name;
    // The 8 is the length of /Backup/, which leaves the bare file name.
    EXPECT_TRUE(std::regex_match(name.substr(data.size() + 8), shape)) << name;
}

TEST_F(PathVariables, ListingsWithAVariableFolderCarryExpandedPaths) {
    TestSupport::writeFile(data + "/Log/a.log", "x");
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, data + "/Log/*.log", std::string("%Log%"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, data + "/Log/a.log");
}

TEST(DataFolder, OverrideThenPortableThenXdgThenHome) {
    TestSupport::TempDir portable, plain;
    // Only portable gets the data subfolder that makes it count; plain stays without one.
    fs::create_directory(portable.path() / "data");
    using Sources = FileName::DataFolderSources;
    struct Case {
        const char* name;
        Sources sources;
        std::string folder;
    };
    // An empty override counts as none, and a relative XDG path is passed over for the home
    // folder, so rel turns up in no result.
    const Case cases[] = {
        {"override", {portable.str(), "/override", "/xdg", "/home/u"}, "/override"},
        {"empty override", {portable.str(), "", "/xdg", "/home/u"}, portable.str() + "/data"},
        {"portable", {portable.str(), std::nullopt, "/xdg", "/home/u"}, portable.str() + "/data"},
        {"xdg", {plain.str(), std::nullopt, "/xdg", "/home/u"}, "/xdg/lumora2"},
        {"relative xdg", {plain.str(), std::nullopt, "rel", "/home/u"}, "/home/u/.local/share/lumora2"},
        {"home", {plain.str(), std::nullopt, std::nullopt, "/home/u"}, "/home/u/.local/share/lumora2"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileName::findDataFolder(c.sources), c.folder) << c.name;
    // A file named data is no portable layout.
    TestSupport::writeFile(plain.path() / "data", "x");
    EXPECT_EQ(FileName::findDataFolder({plain.str(), std::nullopt, std::nullopt, "/h"}), "/h/.local/share/lumora2");
}

TEST(FileNameParts, DirectoryBaseNameExtension) {
    struct Case {
        const char* path;
        const char* directory;
        const char* baseName;
        const char* extension;
    };
    // The last dot after the last slash splits the name: a.tar.gz gives a.tar and gz, while the
    // dot in /a.b/file is ignored. A leading dot splits too. Extensions come back in lower case,
    // base names keep theirs.
    const Case cases[] = {
        {"/x/a.tar.gz", "/x", "a.tar", "gz"},
        {"/x/readme", "/x", "readme", ""},
        {"/a.b/file", "/a.b", "file", ""},
        {"/x/Movie.MP4", "/x", "Movie", "mp4"},
        {"file.txt", "", "file", "txt"},
        {"/x/.profile", "/x", "", "profile"},
        {"/x/dir/", "/x/dir", "", ""},
        {"C:\\x\\a.b", "", "C:\\x\\a", "b"}, // "\" is an ordinary character in names here
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName::getDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(FileName::getBaseName(c.path), c.baseName) << c.path;
        EXPECT_EQ(FileName::getExtension(c.path), c.extension) << c.path;
    }
}

TEST(FileNameParts, NamesThatCanBecomeOneFileName) {
    using namespace std::string_literals;
    struct Case {
        // A std::string, since a C text would cut the row with the embedded NUL to a, which is
        // valid.
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"default", true},
        {"パレット 1", true},
        {"a.b", true},
        {"...", true},
        {".hidden", true},
        {"back\\slash", true}, // an ordinary character on Linux
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/", false},
        {"a\0b"s, false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {"c1\xc2\x85", false}, // U+0085, a C1 control
        {"\xc2\xa0nbsp", true}, // U+00A0 is no control
        {"end\xc2", true}, // a cut sequence is no control either
    };
    for (const auto& c : cases) EXPECT_EQ(FileName::isValidFileName(c.name), c.valid) << c.name;
}

TEST(FileNameFilters, ExtensionsIndexAndEntryExtension) {
    // Some patterns yield no extension and must not reach the list below: readme has no dot, *.
    // has nothing behind it, *.* is no concrete one.
    const System::FileFilter filter{
        {"Project (*.lmp2)", "*.lmp2"},
        {"Image (*.png;*.jpg)", "*.PNG;*.jpg;readme;*."},
        {"AllFile (*.*)", "*.*"},
        {"None", ""},
    };
    EXPECT_EQ(FileName::getFilterExtensionList(filter), (std::vector<std::string>{"lmp2", "png", "jpg"}));
    struct IndexCase {
        const char* file;
        int index;
    };
    // Positions count from 1, and 0 means no match. c.gif gives 0 although *.* is in the list, and
    // x.lmp shows that a mere prefix of lmp2 does not count.
    const IndexCase indexCases[] = {{"a.JPG", 2}, {"/x/b.png", 2}, {"p.lmp2", 1}, {"c.gif", 0}, {"x.lmp", 0}};
    for (const auto& c : indexCases) EXPECT_EQ(FileName::findFilterIndex(filter, c.file), c.index) << c.file;
    // This index counts from 0, unlike the result of findFilterIndex(). The first pattern of an
    // entry decides, so entry 1 gives png; an index past the end gives an empty text.
    EXPECT_EQ(FileName::getFilterExtension(filter, 0), "lmp2");
    EXPECT_EQ(FileName::getFilterExtension(filter, 1), "png");
    EXPECT_EQ(FileName::getFilterExtension(filter, 2), "*");
    EXPECT_EQ(FileName::getFilterExtension(filter, 3), "");
    EXPECT_EQ(FileName::getFilterExtension(filter, 9), "");
}

} // namespace
