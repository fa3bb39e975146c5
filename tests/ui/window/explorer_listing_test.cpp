// The folder listing under the explorer's view, with no control and no display: what a folder
// lists, the orders it sorts in, the history, the selection, and the file monitor that keeps
// the listing current. Listings arrive by iterating the main context.
#include "ui/window/explorer_listing.h"

#include "tests/test_support.h"
#include "tests/ui/window/explorer_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Control::ExplorerListing;

// Counts what the listing tells its view.
class CountingListing : public ExplorerListing {
public:
    // Counts completed navigations only; a refresh of the shown folder raises `changes` and leaves
    // this alone.
    int navigations = 0;
    int changes = 0;

protected:
    void navigated() override { ++navigations; }
    void listingChanged() override { ++changes; }
};

// Drives the listing directly, without frame or mouse. Listings are asynchronous here too, so
// tests go through browse() or call settle() before they look at entries.
class ExplorerListingTest : public ::testing::Test {
protected:
    static bool waitFor(const std::function<bool()>& done) { return TestSupport::iterateMainLoopUntil(done); }
    bool settle() {
        return waitFor([this] { return !listing.isListing(); });
    }
    bool browse(const fs::path& path) { return listing.browseToPath(path.string()) && settle(); }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto& entry : listing.entries) shown.push_back(entry.name);
        return shown;
    }
    std::string at(const char* name) const { return (folder.path() / name).string(); }

    // Declared before the listing so that it is destroyed after it: the listing and its monitor
    // are gone by the time the folder is removed.
    TestSupport::TempDir folder;
    CountingListing listing;
};

TEST_F(ExplorerListingTest, AFolderListsItsFilesAndFoldersButNoDotFiles) {
    TestSupport::writeFile(folder.path() / "clip.txt", std::string(1500, 'x'));
    TestSupport::writeFile(folder.path() / "tiny", "abc");
    TestSupport::writeFile(folder.path() / ".hidden", "");
    fs::create_directories(folder.path() / "inner");
    ASSERT_TRUE(browse(folder.path()));
    EXPECT_EQ(listing.currentPath(), folder.str());
    EXPECT_EQ(listing.settings.folderPath, folder.str());
    ASSERT_EQ(names(), (std::vector<std::string>{"inner", "clip.txt", "tiny"}));
    const auto& inner = listing.entries[0];
    EXPECT_TRUE(inner.folder);
    EXPECT_EQ(inner.contentType, "inode/directory");
    EXPECT_EQ(inner.sizeText, "");
    const auto& clip = listing.entries[1];
    EXPECT_FALSE(clip.folder);
    EXPECT_EQ(clip.size, 1500);
    // 1500 bytes show as 2 KB, so the size is not cut down to whole kilobytes; 3 bytes stay in
    // bytes. A folder has no size text at all.
    EXPECT_EQ(clip.sizeText, "2 KB");
    EXPECT_EQ(listing.entries[2].sizeText, "3 B");
    EXPECT_EQ(listing.entryPath(clip), at("clip.txt"));
    // One browse reports one navigation and one change, not one for each entry.
    EXPECT_EQ(listing.navigations, 1);
    EXPECT_EQ(listing.changes, 1);
    // The same files, read at once.
    std::vector<std::string> now;
    for (const auto& entry : ExplorerListing::readFolderNow(folder.str())) now.push_back(entry.name);
    // readFolderNow() needs no main context, but no order is expected of it. Sorting both sides
    // the plain way puts the folder "inner" between the files, unlike the folders-first order of
    // the view.
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string>{"clip.txt", "inner", "tiny"}));
}

TEST_F(ExplorerListingTest, EveryColumnSortsBothWaysWithFoldersFirst) {
    // Sizes, times and types that each order the files differently from their names.
    struct File {
        const char* name;
        std::size_t size;
        int age; // seconds before now
    };
    // By name the order is a, b, c; by size c (10), b (300), a (2000); by time, oldest first, a
    // (30 seconds), c (20), b (10). A sort by the wrong column therefore can't pass.
    const File files[] = {{"b.txt", 300, 10}, {"a.png", 2000, 30}, {"c.mp4", 10, 20}};
    const auto now = fs::file_time_type::clock::now();
    for (const File& file : files) {
        TestSupport::writeFile(folder.path() / file.name, std::string(file.size, 'x'));
        // Set after the file is written, because writing would move the time to the present, and
        // before the browse, which reads it.
        fs::last_write_time(folder.path() / file.name, now - std::chrono::seconds(file.age));
    }
    fs::create_directories(folder.path() / "z folder");
    ASSERT_TRUE(browse(folder.path()));
    // By type the order follows the types' descriptions, whatever they read on this system.
    std::vector<const ExplorerListing::Entry*> byType;
    for (const auto& entry : listing.entries)
        if (!entry.folder) byType.push_back(&entry);
    // Files of equal type text fall back to the order of their names, which is the tie rule the
    // listing is held to.
    std::stable_sort(byType.begin(), byType.end(), [](const auto* a, const auto* b) {
        return a->typeText != b->typeText ? a->typeText < b->typeText : a->sortKey < b->sortKey;
    });
    std::vector<std::string> typeOrder{"z folder"};
    // The names are copied now because `byType` points into listing.entries; once sortEntries()
    // reorders that vector, the pointers would lead to other entries.
    for (const auto* entry : byType) typeOrder.push_back(entry->name);
    struct Case {
        const char* column;
        std::vector<std::string> ascending;
    };
    // An empty sort column gives the same order as "name".
    const Case cases[] = {
        {"", {"z folder", "a.png", "b.txt", "c.mp4"}},
        {"name", {"z folder", "a.png", "b.txt", "c.mp4"}},
        {"size", {"z folder", "c.mp4", "b.txt", "a.png"}},
        {"modified", {"z folder", "a.png", "c.mp4", "b.txt"}},
        {"type", typeOrder},
    };
    for (const Case& c : cases) {
        listing.sortColumn = c.column;
        listing.sortDirection = 1;
        listing.sortEntries();
        EXPECT_EQ(names(), c.ascending) << c.column;
        listing.sortDirection = -1;
        listing.sortEntries();
        std::vector<std::string> descending{"z folder"};
        // Only the files reverse. Stopping one short of rend() leaves out the folder, which is
        // already in front: by size this gives z folder, a.png, b.txt, c.mp4.
        descending.insert(descending.end(), c.ascending.rbegin(), c.ascending.rend() - 1);
        EXPECT_EQ(names(), descending) << c.column;
    }
    // Choosing a column sorts ascending, choosing it again reverses.
    listing.sortColumn.clear();
    listing.sortDirection = 1;
    listing.sortByColumn(1); // size
    EXPECT_EQ(listing.sortColumn, "size");
    EXPECT_EQ(listing.sortDirection, 1);
    listing.sortByColumn(1);
    EXPECT_EQ(listing.sortDirection, -1);
    // Changing to another column goes back to ascending, even though the last sort was descending.
    listing.sortByColumn(0);
    EXPECT_EQ(listing.sortColumn, "name");
    EXPECT_EQ(listing.sortDirection, 1);
}

TEST_F(ExplorerListingTest, TheHistoryGoesBackAndForwardAndANewFolderForgetsTheWayForward) {
    for (const char* name : {"one", "two", "two/three"}) fs::create_directories(folder.path() / name);
    EXPECT_FALSE(listing.browseBack());
    EXPECT_FALSE(listing.browseParent()); // nothing shown yet
    ASSERT_TRUE(browse(at("one")));
    ASSERT_TRUE(browse(at("two")));
    ASSERT_TRUE(browse(at("two/three")));
    struct Step {
        bool (ExplorerListing::*move)();
        bool moves;
        std::string shown;
    };
    // A refused move leaves the shown folder as it was, as at both ends of the history. The parent
    // step adds "two" as a new entry, so the last step back leads to "two/three".
    const Step steps[] = {
        {&ExplorerListing::browseBack, true, at("two")},
        {&ExplorerListing::browseBack, true, at("one")},
        {&ExplorerListing::browseBack, false, at("one")},
        {&ExplorerListing::browseForward, true, at("two")},
        {&ExplorerListing::browseForward, true, at("two/three")},
        {&ExplorerListing::browseForward, false, at("two/three")},
        {&ExplorerListing::browseParent, true, at("two")},
        {&ExplorerListing::browseBack, true, at("two/three")},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ((listing.*steps[i].move)(), steps[i].moves) << i;
        // Run after refused moves as well, where nothing is pending and it returns at once.
        ASSERT_TRUE(settle()) << i;
        EXPECT_EQ(listing.currentPath(), steps[i].shown) << i;
    }
    ASSERT_TRUE(browse(at("one")));
    EXPECT_FALSE(listing.browseForward());
    // A folder gone from the history is skipped over, not shown.
    fs::remove(at("two/three"));
    EXPECT_FALSE(listing.browseBack());
    EXPECT_EQ(listing.currentPath(), at("one"));
}

TEST_F(ExplorerListingTest, ClicksSelectToggleAndExtend) {
    for (const char* name : {"a", "b", "c", "d", "e"}) TestSupport::writeFile(folder.path() / name, "");
    ASSERT_TRUE(browse(folder.path()));
    const auto marks = [&] {
        std::string text;
        for (const auto& entry : listing.entries) text += entry.selected ? '1' : '0';
        return text;
    };
    struct Click {
        int index;
        bool toggle;
        bool extend;
        const char* after;
    };
    // Toggling row 1 off makes it the anchor, and extending leaves the anchor there: to row 0
    // gives 11000, then to row 4 gives 01111. Toggle together with extend keeps the marks already
    // set, where extend alone to row 2 would leave 01100. An index past the end doesn't clear the
    // selection either.
    const Click clicks[] = {
        {1, false, false, "01000"}, {3, true, false, "01010"},  {1, true, false, "00010"},
        {0, false, true, "11000"},  {4, false, true, "01111"},  {2, true, true, "01111"},
        {2, false, false, "00100"}, {9, false, false, "00100"}, // past the end: nothing
    };
    for (const Click& click : clicks) {
        listing.select(click.index, click.toggle, click.extend);
        EXPECT_EQ(marks(), click.after) << click.index;
    }
    EXPECT_EQ(listing.selectedPaths(), std::vector<std::string>{at("c")});
    listing.clearSelection();
    EXPECT_EQ(marks(), "00000");
    // Sorting loses the anchor: shift then selects one entry alone.
    listing.select(1, false, false);
    listing.sortEntries();
    // With the anchor still at row 1 this would give 01110.
    listing.select(3, false, true);
    EXPECT_EQ(marks(), "00010");
}

TEST_F(ExplorerListingTest, TheMonitorSeesFilesComeAndGoAndTheSelectionStays) {
    TestSupport::writeFile(folder.path() / "first", "");
    TestSupport::writeFile(folder.path() / "third", "");
    ASSERT_TRUE(browse(folder.path()));
    // The new file "second" sorts in between and moves "third" from row 1 to row 2, so the
    // selection has to follow the entry and not its position.
    listing.select(1, false, false); // "third"
    const int changes = listing.changes;
    TestSupport::writeFile(folder.path() / "second", "");
    EXPECT_TRUE(waitFor([&] { return listing.entries.size() == 3 && !listing.isListing(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(listing.selectedPaths(), std::vector<std::string>{at("third")});
    // No exact number is expected, since one file written can reach the monitor as several events.
    EXPECT_GT(listing.changes, changes);
    EXPECT_EQ(listing.navigations, 1); // a refresh is no navigation
    fs::remove(folder.path() / "first");
    // Waits for the refresh to finish as well as for the count, so that the names are read from a
    // settled listing.
    EXPECT_TRUE(waitFor([&] { return listing.entries.size() == 2 && !listing.isListing(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"second", "third"}));
    EXPECT_EQ(listing.currentPath(), folder.str());
}

} // namespace
