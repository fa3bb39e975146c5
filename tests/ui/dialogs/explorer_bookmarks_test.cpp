// The explorers' bookmark list and its file: what a file with gaps or a broken section gives and
// what the log says about it, that an unchanged list never rewrites the file, the order after the
// name sort, replacing by name, the proposed names, and a failed write keeping the old file.
#include "ui/dialogs/explorer_bookmarks.h"

#include "tests/captured_log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using Component::Bookmark;
using Component::BookmarkList;

// Every test gets a fresh folder and a list of its own, not the shared one the panels use. The
// file does not exist until a test writes it or a save creates it.
class BookmarkFile : public ::testing::Test {
protected:
    std::string file() const { return (folder.path() / "explorer.ini").string(); }
    void write(const std::string& text) const { TestSupport::writeFile(file(), text); }
    std::string read() const { return TestSupport::readFile(file()); }

    TestSupport::TempDir folder;
    BookmarkList list;
};

// Also the exact bytes a save gives for these two bookmarks, CRLF line ends included, so tests can
// compare whole files with it.
constexpr const char* twoBookmarks = "[bookmark.0]\r\nname=Clips\r\npath=/media/clips\r\n"
                                     "[bookmark.1]\r\nname=Music\r\npath=/media/music\r\n";

// Sections are read from bookmark.0 upwards until one lacks a name or a path. With 0, 1 and 3 in
// the file, two bookmarks are read and the warning names bookmark.3, the section that is there,
// not the absent bookmark.2. A broken bookmark.1 likewise costs the intact bookmark.2 behind it.
TEST_F(BookmarkFile, ReadingStopsAtAGapOrABrokenSectionAndOneWarningNamesTheFirstSectionLeftUnread) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Bookmark> read;
        std::string unread; // the section the warning names; empty: no warning
    };
    const Case cases[] = {
        {"a gap before bookmark.3",
         std::string(twoBookmarks) + "[bookmark.3]\r\nname=Lost\r\npath=/media/lost\r\n",
         {{"Clips", "/media/clips"}, {"Music", "/media/music"}},
         "bookmark.3"},
        {"bookmark.1 without a path",
         "[bookmark.0]\r\nname=Clips\r\npath=/media/clips\r\n[bookmark.1]\r\nname=Music\r\n"
         "[bookmark.2]\r\nname=Lost\r\npath=/media/lost\r\n",
         {{"Clips", "/media/clips"}},
         "bookmark.1"},
        {"bookmark.0 without a name", "[bookmark.0]\r\npath=/media/clips\r\n", {}, "bookmark.0"},
        {"a whole file, other sections aside",
         std::string("[other]\r\nname=x\r\n") + twoBookmarks,
         {{"Clips", "/media/clips"}, {"Music", "/media/music"}},
         ""},
        {"an empty file", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        // Created anew in each round, so the count of warnings belongs to this case alone.
        TestSupport::CapturedLog log;
        // The same list serves all the cases, so loading must replace what the previous one left:
        // the third expects no items right after the second gave one.
        list.load(file());
        EXPECT_EQ(list.items(), c.read);
        EXPECT_FALSE(list.changed());
        const auto warnings = log.texts("WARN");
        if (c.unread.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("[" + c.unread + "]"), std::string::npos) << warnings[0];
        }
        // Nothing changed: the file stays byte for byte, the unread sections with it.
        EXPECT_FALSE(list.saveIfChanged(file()));
        EXPECT_EQ(read(), c.text);
    }
}

TEST_F(BookmarkFile, AMissingFileGivesAnEmptyListQuietlyAndIsNotCreated) {
    TestSupport::CapturedLog log;
    // Leaves the list filled and changed before the load. Loading a missing file must reset both,
    // or the save below would create the file.
    list.add("Old", "/old");
    list.load(file());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.texts("WARN").empty());
    EXPECT_FALSE(list.saveIfChanged(file()));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Sections are numbered afresh by list position, so the new bookmark becomes bookmark.2 and the
// unread bookmark.3 is gone once the file is rewritten. The variable in the path is stored as
// given, not expanded.
TEST_F(BookmarkFile, AChangedListIsWrittenFromWhatWasReadInListOrder) {
    write(std::string(twoBookmarks) + "[bookmark.3]\r\nname=Lost\r\npath=/media/lost\r\n");
    list.load(file());
    list.add("Stills", "%AppData%/stills");
    EXPECT_TRUE(list.changed());
    EXPECT_TRUE(list.saveIfChanged(file()));
    EXPECT_EQ(read(), std::string(twoBookmarks) + "[bookmark.2]\r\nname=Stills\r\npath=%AppData%/stills\r\n");
    EXPECT_FALSE(list.changed());
    // Written once per change.
    write("kept");
    // A successful save cleared the change mark, so this call leaves the foreign text alone.
    EXPECT_FALSE(list.saveIfChanged(file()));
    EXPECT_EQ(read(), "kept");
}

// Digits compare as numbers and case does not decide: 9 comes before 10, although a plain byte
// comparison would put "Clip 10" first for its capital C.
TEST_F(BookmarkFile, TheNameSortIsNaturalAndIsWrittenInItsOrderOnlyWhenItMovedABookmark) {
    write("[bookmark.0]\r\nname=Clip 10\r\npath=/c10\r\n[bookmark.1]\r\nname=clip 9\r\npath=/c9\r\n");
    list.load(file());
    EXPECT_TRUE(list.sortByName());
    EXPECT_EQ(list.items(), (std::vector<Bookmark>{{"clip 9", "/c9"}, {"Clip 10", "/c10"}}));
    EXPECT_TRUE(list.saveIfChanged(file()));
    EXPECT_EQ(read(), "[bookmark.0]\r\nname=clip 9\r\npath=/c9\r\n[bookmark.1]\r\nname=Clip 10\r\npath=/c10\r\n");

    // Sorting a sorted list is no change.
    list.load(file());
    EXPECT_FALSE(list.sortByName());
    EXPECT_FALSE(list.changed());
}

// The old entry leaves its place and the new one is appended, so A moves from first to last and
// the others close up.
TEST_F(BookmarkFile, ABookmarkOfAnExistingNameReplacesItAtTheEnd) {
    list.add("A", "/a");
    list.add("B", "/b");
    list.add("C", "/c");
    list.add("A", "/elsewhere");
    EXPECT_EQ(list.items(), (std::vector<Bookmark>{{"B", "/b"}, {"C", "/c"}, {"A", "/elsewhere"}}));
}

TEST_F(BookmarkFile, RemovingAPathDropsEveryBookmarkOfItAndOnlyThatCountsAsAChange) {
    write("[bookmark.0]\r\nname=A\r\npath=/a\r\n[bookmark.1]\r\nname=B\r\npath=/b\r\n"
          "[bookmark.2]\r\nname=C\r\npath=/a\r\n");
    list.load(file());
    // Neither case nor a trailing slash is evened out, and a call that matches nothing must not
    // mark the list as changed, which would cause a needless rewrite.
    EXPECT_EQ(list.removePath("/A"), 0u) << "paths compare exactly";
    EXPECT_EQ(list.removePath("/a/"), 0u);
    EXPECT_FALSE(list.changed());
    EXPECT_EQ(list.removePath("/a"), 2u);
    EXPECT_EQ(list.items(), (std::vector<Bookmark>{{"B", "/b"}}));
    EXPECT_TRUE(list.changed());
}

// The two lookups differ on purpose when a path is listed twice: the name comes from index 0, the
// position is index 2. A path without a bookmark serves as its own name, while its position is an
// empty optional.
TEST_F(BookmarkFile, TheFirstBookmarkOfAPathNamesItAndTheLastIsFound) {
    list.add("First", "/a");
    list.add("Other", "/b");
    list.add("Second", "/a");
    EXPECT_EQ(list.findName("/a"), "First");
    EXPECT_EQ(list.findName("/c"), "/c");
    EXPECT_EQ(list.findName(""), "");
    EXPECT_EQ(list.lastIndexOf("/a"), 2u);
    EXPECT_FALSE(list.lastIndexOf("/a/").has_value());
}

// Just the last dot of the last component counts: "a.b.c" gives "a.b", and the dot in "/media.d"
// is left alone. The root has no last component, so its name is empty.
TEST(ProposedBookmarkName, IsTheLastComponentWithoutItsLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/media/Sample.take2", "Sample"}, {"/media/Plain", "Plain"}, {"/media/a.b.c", "a.b"},
        {"/media.d/Plain", "Plain"},       {"Relative", "Relative"},  {"/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(Component::proposedBookmarkName(path), name) << path;
}

// A write that fails part way (here: the file size limit, as a full disk would) keeps the old
// file and is logged; the list stays changed for a later try.
TEST_F(BookmarkFile, AFailedWriteIsLoggedAndKeepsTheOldFile) {
    write(twoBookmarks);
    list.load(file());
    // The long name and path add over 400 characters, which takes the new text far past the 64
    // bytes allowed below.
    list.add(std::string(200, 'n'), "/" + std::string(200, 'p'));
    TestSupport::CapturedLog log;
    bool written = true;
    {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with an error instead, so this has to come before the limit is lowered.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // Lowers the soft limit and leaves the hard one, since an unprivileged process could not
        // raise that again afterwards.
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        written = list.saveIfChanged(file());
        // The limit holds for the whole process, so it is lifted before the checks, which may
        // write output of their own. The signal handler follows after it, in reverse order.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(read(), twoBookmarks);
    EXPECT_FALSE(log.find("ERROR", "Component::ExplorerComponent").empty());
    EXPECT_TRUE(list.changed());
    // Only the file and no temporary file is left in the folder.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1u);
}

} // namespace
