// The folder browser without a window: navigation and its fall-backs, the history, the view
// state carried between folders and through the settings group, the order of the rows, listings
// that arrive late or change, and the mouse. Listings arrive by iterating the main context.
#include "ui/window/explorer_control.h"

#include "foundation/config.h"
#include "foundation/ini_file.h"
#include "foundation/string_util.h"
#include "platform/text/collator.h"
#include "tests/ui/window/explorer_home.h"
#include "tests/ui/window/widget_fixture.h"
#include "ui/window/virtual_keys.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Control::ExplorerControl;
using Window::InputKind;
namespace Key = Control::Key;

// The variable exists only so that the call runs during static initialisation, before the test
// program starts its tests. GoogleTest takes ownership of the environment, so nothing here deletes
// it.
const auto* const explorerHomeEnvironment = ::testing::AddGlobalTestEnvironment(new TestSupport::ExplorerHome);

// Held keys and a clock the test moves.
class ExplorerPlatform : public Window::InputPlatform {
public:
    // Time stands still unless a test adds to `now`, so whether two clicks count as a double click
    // depends on the test and not on the speed of the machine.
    std::int64_t tickCount() override { return now; }
    bool isKeyDown(unsigned key) override { return down.count(key) != 0; }
    std::set<unsigned> down;
    std::int64_t now = 1000;
};

// Tests pass paths such as root/A/small without creating A first, so they rely on the helper
// making missing parent folders.
void touch(const fs::path& file, const std::string& bytes = {}) { TestSupport::writeFile(file, bytes); }

// Fixture for one control inside a 600 by 400 frame. A test fills `root`, calls make(), then
// browse(), and only then reads entries or sends clicks. Positions are worked out from the
// control's own rectangle and row height, so they follow the layout and hold no fixed coordinates.
class Explorer : public TestSupport::WidgetTest {
protected:
    Explorer() : WidgetTest({0, 0, 600, 400}) {}

    // The base class goes first because it prepares the frame and input the rest builds on. The
    // desktop folder is shared by the whole program and one test deletes it, so it is made again
    // before each test.
    void SetUp() override {
        WidgetTest::SetUp();
        Window::WindowMouseService::get().setPlatform(&platform);
        fs::create_directories(TestSupport::ExplorerHome::desktop());
        root = folder.path();
    }
    // The control goes while the mouse service still has its platform. The service is a singleton
    // that outlives the fixture, so the pointer to the `platform` member has to be cleared before
    // that member is destroyed.
    void TearDown() override {
        explorer.reset();
        Window::WindowMouseService::get().setPlatform(nullptr);
    }

    // Calling it again replaces the control. The new one is built before the assignment destroys
    // the old one, so for a moment both exist on the same frame. References to the earlier control
    // are dead afterwards.
    ExplorerControl& make() {
        explorer = std::make_unique<ExplorerControl>(frame, 0, 0, 0, 0);
        return *explorer;
    }
    static bool waitFor(const std::function<bool()>& done) { return TestSupport::iterateMainLoopUntil(done); }
    // Answers false only when the wait timed out with the listing still pending. With nothing
    // pending it returns at once, so it may follow a call that started no listing.
    bool settle() {
        return waitFor([this] { return !explorer->isListing(); });
    }
    // browseToPath only starts the listing. The path and entries are set while the main context is
    // iterated, so they may be checked only after settle(). A refused browse answers false without
    // waiting.
    bool browse(const std::string& path) { return explorer->browseToPath(path) && settle(); }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto& entry : explorer->entries) shown.push_back(entry.name);
        return shown;
    }
    // The client point in the middle of a row's name.
    std::pair<int, int> rowPoint(int index) const {
        // No scroll offset is taken into account, so the point is right only while the list stands
        // at its top. Row 2, for example, lies two and a half row heights below the header.
        return {explorer->controlRect.x + 40, explorer->controlRect.y + explorer->headerHeight() +
                                                  index * explorer->rowHeight() + explorer->rowHeight() / 2};
    }
    // The keys count as held for this click alone and are cleared afterwards, so a modifier can't
    // leak into the next click.
    void clickRow(int index, std::set<unsigned> keys = {}) {
        platform.down = std::move(keys);
        platform.now += 1000; // never a double click
        const auto [x, y] = rowPoint(index);
        click(x, y);
        platform.down.clear();
    }

    ExplorerPlatform platform;
    TestSupport::TempDir folder;
    fs::path root;
    std::unique_ptr<ExplorerControl> explorer;
};

// browseToPath answers true for unusable paths too, because falling back to the desktop is itself
// a browse. The result has to show both in currentPath() and in the path that gets saved.
TEST_F(Explorer, UnusablePathsOpenTheDesktop) {
    const fs::path desktop = TestSupport::ExplorerHome::desktop();
    fs::create_directories(root / "kept");
    touch(root / "file.txt");
    fs::create_directories(root / "gone");
    fs::remove(root / "gone");
    struct Case {
        std::string path;
        fs::path shown;
    };
    // A missing folder, a file and a relative path all count as unusable. The last case is usable
    // but roundabout: kept/../kept has to come out as plain kept, so the stored path is
    // normalised.
    const Case cases[] = {
        {"", desktop},
        {(root / "gone").string(), desktop},
        {(root / "file.txt").string(), desktop},
        {"kept", desktop}, // relative
        {(root / "kept").string(), root / "kept"},
        {(root / "kept" / ".." / "kept").string(), root / "kept"},
    };
    make();
    for (const Case& c : cases) {
        EXPECT_TRUE(browse(c.path)) << c.path;
        EXPECT_EQ(explorer->currentPath(), c.shown.string()) << c.path;
        EXPECT_EQ(explorer->settings.folderPath, c.shown.string()) << c.path;
    }
}

// The user dirs setting still names the desktop, but the folder itself is gone, so the fall-back
// has to look at the disk and move on to the home folder.
TEST_F(Explorer, WithoutADesktopFolderHomeOpens) {
    fs::remove_all(TestSupport::ExplorerHome::desktop());
    make();
    EXPECT_TRUE(browse(""));
    EXPECT_EQ(explorer->currentPath(), TestSupport::ExplorerHome::home().string());
}

// Creating the control browses nowhere. The first layout reads the settings and starts the
// listing, so a saved folder has to be in place before that layout, and the path is known only
// after settling.
TEST_F(Explorer, TheFirstLayoutBrowsesToTheSavedFolder) {
    fs::create_directories(root / "saved");
    make();
    explorer->settings.folderPath = (root / "saved").string();
    EXPECT_FALSE(explorer->initialised);
    Window::relayoutChildren(frame);
    EXPECT_TRUE(explorer->initialised);
    ASSERT_TRUE(settle());
    EXPECT_EQ(explorer->currentPath(), (root / "saved").string());
}

// The handler gets a moment between the two steps: it can see which folder arrived and swap in
// that folder's view state before it is applied. Here it changes the saved mode to 1, which the
// load then turns into Icons.
TEST_F(Explorer, ACompletionSetsThePathBeforeTheHandlerAndAppliesTheStateAfter) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    make();
    ASSERT_TRUE(browse((root / "a").string()));
    std::vector<std::string> seen;
    // Installed after the first browse has finished, so `seen` holds folder b alone.
    explorer->navigationHandler = [&](ExplorerControl& control) {
        seen.push_back(control.settings.folderPath);
        EXPECT_EQ(control.viewMode, ExplorerControl::ViewMode::Details); // not applied yet
        control.settings.folderViewMode = 1; // what the load then applies
    };
    ASSERT_TRUE(browse((root / "b").string()));
    EXPECT_EQ(seen, std::vector<std::string>{(root / "b").string()});
    EXPECT_EQ(explorer->viewMode, ExplorerControl::ViewMode::Icons);
}

// The history after three browses is one, two, two/three. Going back and forward moves a position
// within it without adding entries.
TEST_F(Explorer, BackForwardAndParent) {
    for (const char* name : {"one", "two", "two/three"}) fs::create_directories(root / name);
    make();
    const auto at = [&](const char* name) { return (root / name).string(); };
    ASSERT_TRUE(browse(at("one")));
    ASSERT_TRUE(browse(at("two")));
    ASSERT_TRUE(browse(at("two/three")));
    EXPECT_TRUE(explorer->browseBack() && settle());
    EXPECT_EQ(explorer->currentPath(), at("two"));
    EXPECT_TRUE(explorer->browseBack() && settle());
    EXPECT_EQ(explorer->currentPath(), at("one"));
    EXPECT_TRUE(explorer->browseForward() && settle());
    EXPECT_EQ(explorer->currentPath(), at("two"));
    EXPECT_TRUE(explorer->browseForward() && settle());
    EXPECT_EQ(explorer->currentPath(), at("two/three"));
    EXPECT_FALSE(explorer->browseForward());
    // Going to the parent is a new navigation, not a step back: it adds "two" after "two/three".
    // That is why the browseBack() below returns to "two/three" and not to "one".
    EXPECT_TRUE(explorer->browseParent() && settle());
    EXPECT_EQ(explorer->currentPath(), at("two"));
    // A new navigation forgets the way forward.
    EXPECT_TRUE(explorer->browseBack() && settle());
    EXPECT_EQ(explorer->currentPath(), at("two/three"));
    ASSERT_TRUE(browse(at("one")));
    EXPECT_FALSE(explorer->browseForward());
}

// Hiding affects the mouse only: the entries and path stay, so the same row can be clicked as soon
// as the control is visible again, without another browse or layout.
TEST_F(Explorer, AHiddenControlKeepsItsFolderAndTakesNoClicks) {
    touch(root / "a.txt");
    make();
    ASSERT_TRUE(browse(root.string()));
    explorer->visible = false;
    Window::relayoutChildren(frame);
    const auto [x, y] = rowPoint(0);
    click(x, y);
    EXPECT_FALSE(explorer->entries[0].selected);
    EXPECT_NE(Window::WindowMouseService::get().hoveredObject(), explorer.get());
    EXPECT_EQ(explorer->currentPath(), root.string());
    EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
    explorer->visible = true;
    clickRow(0);
    EXPECT_TRUE(explorer->entries[0].selected);
}

// `saved` is the input. The fields after it are what the control must hold once loadSetting() has
// checked that input.
struct SettingsCase {
    const char* label;
    ExplorerControl::Settings saved;
    std::vector<ExplorerControl::Column> columns; // after loading
    ExplorerControl::ViewMode mode;
    int iconSize;
    int columnNum; // after loading
};

TEST_F(Explorer, SavedSettingsAreCheckedWhenLoaded) {
    using Mode = ExplorerControl::ViewMode;
    // The whole set is used as soon as any part of the saved column list fails the check; good
    // columns from a bad list are not kept.
    const std::vector<ExplorerControl::Column> defaults{{"name", 240}, {"size", 90}, {"modified", 130}};
    // The arguments are view mode, icon size, column count, ids and widths. Sort settings and
    // folder path keep their defaults.
    auto with = [](int mode, int icon, int num, const char* list, const char* widths) {
        ExplorerControl::Settings s;
        s.folderViewMode = mode;
        s.folderIconSize = icon;
        s.columnNum = num;
        s.columnList = list;
        s.columnWidth = widths;
        return s;
    };
    // Ids, widths and count have to agree: three ids with two widths, or a count of 1000000000
    // with two ids, give the defaults. Numbers that are merely out of range are repaired instead:
    // width 1000000000 becomes 4096, width 1 becomes 16, width 0 takes the column's default, and
    // icon sizes are held between 16 and 256. An unknown view mode becomes Details. The count is
    // rewritten to match the columns in effect.
    const SettingsCase cases[] = {
        {"three ids, two widths", with(4, 48, 3, "name,size,type", "100,200"), defaults, Mode::Details, 48, 3},
        {"a width that is no number", with(4, 48, 2, "name,type", "100,abc"), defaults, Mode::Details, 48, 3},
        {"an unknown id", with(4, 48, 2, "name,colour", "100,80"), defaults, Mode::Details, 48, 3},
        {"nothing saved", with(4, 48, 0, "", ""), defaults, Mode::Details, 48, 3},
        {"a huge count", with(4, 48, 1000000000, "name,type", "100,80"), defaults, Mode::Details, 48, 3},
        {"width 0 keeps its own",
         with(3, 48, 2, "type,name", "77,0"),
         {{"type", 77}, {"name", 240}},
         Mode::List,
         48,
         2},
        {"widths clamped",
         with(1, 96, 2, "name,size", "1000000000,1"),
         {{"name", 4096}, {"size", 16}},
         Mode::Icons,
         96,
         2},
        {"view mode 9", with(9, 48, 0, "", ""), defaults, Mode::Details, 48, 3},
        {"icon size 100000", with(1, 100000, 0, "", ""), defaults, Mode::Icons, 256, 3},
        {"icon size 0", with(1, 0, 0, "", ""), defaults, Mode::Icons, 16, 3},
    };
    for (const SettingsCase& c : cases) {
        // A fresh control for each case, so columns from one case can't pass for the result of the
        // next.
        make();
        explorer->settings = c.saved;
        explorer->loadSetting();
        ASSERT_EQ(explorer->columns.size(), c.columns.size()) << c.label;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(explorer->columns[i].id, c.columns[i].id) << c.label;
            EXPECT_EQ(explorer->columns[i].width, c.columns[i].width) << c.label;
        }
        EXPECT_EQ(explorer->viewMode, c.mode) << c.label;
        EXPECT_EQ(explorer->iconSize, c.iconSize) << c.label;
        EXPECT_EQ(explorer->settings.columnNum, c.columnNum) << c.label;
    }
}

// The saved strings are rebuilt from the live columns and not copied from what was loaded. Three
// ids with two widths fall back to the defaults, so "type" comes back as "modified" and the widths
// as 240,90,130.
TEST_F(Explorer, SavingWritesTheViewBack) {
    make();
    explorer->settings.columnNum = 3;
    explorer->settings.columnList = "name,size,type";
    explorer->settings.columnWidth = "100,200";
    explorer->loadSetting();
    explorer->saveSetting();
    EXPECT_EQ(explorer->settings.columnNum, 3);
    EXPECT_EQ(explorer->settings.columnList, "name,size,modified");
    EXPECT_EQ(explorer->settings.columnWidth, "240,90,130");
    EXPECT_EQ(explorer->settings.sortColumn, "");
    EXPECT_EQ(explorer->settings.sortDirection, 1);
    EXPECT_EQ(explorer->settings.folderViewMode, 4);
}

// This fixes the order of loading: view mode, then sort, then columns. The saved list names a
// single valid column, so a load that went on past the bad sort id would leave one column and not
// three.
TEST_F(Explorer, AnUnknownSortColumnEndsTheLoadQuietly) {
    make();
    explorer->settings.sortColumn = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9} 2";
    explorer->settings.columnNum = 1;
    explorer->settings.columnList = "type";
    explorer->settings.columnWidth = "50";
    explorer->settings.folderViewMode = 3;
    explorer->loadSetting();
    EXPECT_EQ(explorer->viewMode, ExplorerControl::ViewMode::List); // applied before the failure
    EXPECT_EQ(explorer->sortColumn, "");
    EXPECT_EQ(explorer->columns.size(), 3u); // the columns were never reached
}

// The sort belongs to the control and not to the folder, so browsing from A to B keeps it. Folder
// B holds the same names and sizes, which makes the expected order 3000, 500, 10 bytes in both.
TEST_F(Explorer, TheSortCarriesToTheNextFolderAndIsSaved) {
    for (const char* folder : {"A", "B"}) {
        touch(root / folder / "small", std::string(10, 'x'));
        touch(root / folder / "large", std::string(3000, 'x'));
        touch(root / folder / "middle", std::string(500, 'x'));
    }
    System::IniFile ini;
    {
        System::Config group("Window.explorer:1");
        make();
        // The group is tied to the control's settings first and to the ini file second. Both `ini`
        // and `group` are declared so that they outlive the control, whose destruction writes
        // through them.
        explorer->addSettings(group);
        group.attach(ini);
        ASSERT_TRUE(browse((root / "A").string()));
        // Size, then size again: descending.
        explorer->clickColumn(1);
        explorer->clickColumn(1);
        EXPECT_EQ(names(), (std::vector<std::string>{"large", "middle", "small"}));
        ASSERT_TRUE(browse((root / "B").string()));
        EXPECT_EQ(explorer->sortColumn, "size");
        EXPECT_EQ(names(), (std::vector<std::string>{"large", "middle", "small"}));
        explorer.reset(); // saves once more and writes the group back
    }
    // A second group of the same name reads the values into a separate struct. Its defaults (empty
    // strings and 1) differ from the expected values, so a match has to come from the ini file.
    System::Config group("Window.explorer:1");
    ExplorerControl::Settings read;
    group.addString("FolderPath", read.folderPath, "");
    group.addString("SortColumn", read.sortColumn, "");
    group.addInt("SortDirection", read.sortDirection, 1);
    group.load(ini);
    EXPECT_EQ(read.folderPath, (root / "B").string());
    EXPECT_EQ(read.sortColumn, "size");
    EXPECT_EQ(read.sortDirection, -1);
}

TEST_F(Explorer, NamesInNaturalOrderFoldersFirstDotFilesLeftOut) {
    for (const char* name : {"a10", "a2", "B1", "b3", ".hidden"}) touch(root / name);
    for (const char* name : {"z folder", "folder10", "folder9"}) fs::create_directories(root / name);
    make();
    ASSERT_TRUE(browse(root.string()));
    // Digits compare as numbers, so folder9 precedes folder10 and a2 precedes a10. Case doesn't
    // separate names: B1 stands between a10 and b3.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder9", "folder10", "z folder", "a2", "a10", "B1", "b3"}));
    // Descending by name keeps the folders first.
    explorer->clickColumn(0);
    // One click is enough to reverse: with no sort column chosen the rows are already in ascending
    // name order, so clicking the name column counts as choosing it again.
    EXPECT_EQ(names(), (std::vector<std::string>{"z folder", "folder10", "folder9", "b3", "B1", "a10", "a2"}));
}

// Sorting can compare stored keys byte by byte only if they give the same answer as comparing the
// texts themselves. All 121 ordered pairs are tried, each text against itself included, with
// full-width letters and both kana scripts among them.
TEST_F(Explorer, CollationKeysOrderAsTheNaturalComparison) {
    const char* texts[] = {"file2", "file10", "ABC", "abc", "ＡＢＣ", "ひらがな", "ヒラガナ", "a2", "a10", "a", "b"};
    for (const char* a : texts)
        for (const char* b : texts) {
            const int keys = Platform::Text::naturalSortKey(a).compare(Platform::Text::naturalSortKey(b));
            // compare() may return any positive or negative number, so it is reduced to -1, 0 or 1
            // before the comparison.
            EXPECT_EQ((keys > 0) - (keys < 0), System::compareNatural(a, b)) << a << " vs " << b;
        }
}

TEST_F(Explorer, AStaleListingIsDroppedForTheNewerFolder) {
    const fs::path big = root / "big";
    fs::create_directories(big);
    // The unnamed stream creates an empty file and closes it at once. The number of files is there
    // to keep the listing busy long enough for the next browse to overtake it.
    for (int i = 0; i < 20000; ++i) std::ofstream(big / ("file" + std::to_string(i)));
    touch(root / "small" / "only");
    make();
    // Deliberately not settled. Nothing iterates the main context before the second browse, so the
    // handler installed below can't miss a completion.
    explorer->browseToPath(big.string());
    EXPECT_TRUE(explorer->isListing());
    std::vector<std::string> completed;
    explorer->navigationHandler = [&](ExplorerControl& control) { completed.push_back(control.currentPath()); };
    ASSERT_TRUE(browse((root / "small").string()));
    // Let whatever the big listing still had in flight arrive.
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(completed, std::vector<std::string>{(root / "small").string()});
    EXPECT_EQ(explorer->currentPath(), (root / "small").string());
    EXPECT_EQ(names(), std::vector<std::string>{"only"});
}

TEST_F(Explorer, AFileCreatedInTheShownFolderAppears) {
    touch(root / "first");
    make();
    ASSERT_TRUE(browse(root.string()));
    clickRow(0);
    touch(root / "second");
    // Both conditions are needed: the new file has to be in the entries, and no further refresh
    // may be pending when the rows are checked.
    EXPECT_TRUE(waitFor([&] { return explorer->entries.size() == 2 && !explorer->isListing(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(explorer->entries[0].selected); // the selection stays
    EXPECT_EQ(explorer->currentPath(), root.string());
}

TEST_F(Explorer, ClicksSelectCtrlAndShiftExtend) {
    for (const char* name : {"a", "b", "c", "d", "e"}) touch(root / name);
    make();
    ASSERT_TRUE(browse(root.string()));
    const auto selected = [&] {
        std::string marks;
        for (const auto& entry : explorer->entries) marks += entry.selected ? '1' : '0';
        return marks;
    };
    clickRow(1);
    EXPECT_EQ(selected(), "01000");
    clickRow(3, {Key::control});
    EXPECT_EQ(selected(), "01010");
    // Ctrl takes row 1 out of the selection, yet row 1 still becomes the anchor for the Shift
    // click that follows.
    clickRow(1, {Key::control});
    EXPECT_EQ(selected(), "00010");
    // Shift: from the last clicked row to this one, in place of the selection.
    clickRow(0, {Key::shift});
    EXPECT_EQ(selected(), "11000");
    // The anchor is still row 1, because the Shift click on row 0 didn't move it. The range is
    // therefore rows 1 to 4, and row 0 drops out.
    clickRow(4, {Key::shift});
    EXPECT_EQ(selected(), "01111");
    clickRow(2);
    EXPECT_EQ(selected(), "00100");
    EXPECT_EQ(explorer->selectedPaths(), std::vector<std::string>{(root / "c").string()});
    EXPECT_EQ(explorer->selectedUriList(), "file://" + (root / "c").string() + "\r\n");
}

TEST_F(Explorer, ADoubleClickEntersAFolderButOpensNoFile) {
    fs::create_directories(root / "inner");
    touch(root / "file.txt");
    make();
    ASSERT_TRUE(browse(root.string()));
    // The first step of 1000 keeps this pair apart from earlier clicks; the step of 10 makes the
    // two clicks a double click. Entering a folder lists it asynchronously, hence the settle().
    const auto twice = [&](int index) {
        const auto [x, y] = rowPoint(index);
        platform.now += 1000;
        click(x, y);
        platform.now += 10;
        click(x, y);
        settle();
    };
    // Folders sort first, so the folder is row 0 and the file row 1. The file has to be tried
    // first, since entering the folder replaces the rows.
    twice(1); // the file
    EXPECT_EQ(explorer->currentPath(), root.string());
    twice(0); // the folder
    EXPECT_EQ(explorer->currentPath(), (root / "inner").string());
}

TEST_F(Explorer, TheWheelScrollsThreeRowsCtrlWheelStepsTheView) {
    // Enough rows to overflow the 400 pixel frame; otherwise there would be no scroll bar to move.
    for (int i = 0; i < 100; ++i) touch(root / ("file" + std::to_string(i)));
    make();
    ASSERT_TRUE(browse(root.string()));
    ASSERT_TRUE(explorer->scrollBar->visible);
    const auto [x, y] = rowPoint(2);
    send(InputKind::MouseMove, x, y);
    send(InputKind::Wheel, x, y, -120);
    // The scroll position is in pixels, not rows. entryAt() below takes a point relative to the
    // control, so one pixel under the header it finds row 3.
    EXPECT_EQ(explorer->scrollBar->first, 3 * explorer->rowHeight());
    EXPECT_EQ(explorer->entryAt(40, explorer->headerHeight() + 1), 3);
    using Mode = ExplorerControl::ViewMode;
    struct Step {
        Mode mode;
        int size;
    };
    // Starts from Details at 48. The step from List into Icons begins at the smallest size, 32,
    // whatever size was set before, and the last step stays at 256.
    const Step up[] = {{Mode::List, 48},  {Mode::Icons, 32},  {Mode::Icons, 48},
                       {Mode::Icons, 96}, {Mode::Icons, 256}, {Mode::Icons, 256}};
    platform.down = {Key::control};
    for (const Step& step : up) {
        send(InputKind::Wheel, x, y, 120);
        EXPECT_EQ(explorer->viewMode, step.mode);
        EXPECT_EQ(explorer->iconSize, step.size);
    }
    // On the way down the size stays at 32 once the view leaves Icons, and Details is the end.
    const Step down[] = {{Mode::Icons, 96}, {Mode::Icons, 48},   {Mode::Icons, 32},
                         {Mode::List, 32},  {Mode::Details, 32}, {Mode::Details, 32}};
    for (const Step& step : down) {
        send(InputKind::Wheel, x, y, -120);
        EXPECT_EQ(explorer->viewMode, step.mode);
        EXPECT_EQ(explorer->iconSize, step.size);
    }
}

TEST_F(Explorer, TheHeaderSortsAndItsEdgesSetWidths) {
    touch(root / "b", "12345");
    touch(root / "a", "1");
    make();
    ASSERT_TRUE(browse(root.string()));
    const int headerY = explorer->controlRect.y + explorer->headerHeight() / 2;
    // 20 pixels into the size column, clear of the edge that would start a width drag.
    const int sizeX = explorer->controlRect.x + explorer->columns[0].width + 20;
    click(sizeX, headerY);
    EXPECT_EQ(explorer->sortColumn, "size");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    // The clock hasn't moved since the last click, so even a quick second click on a header has to
    // reverse the order.
    click(sizeX, headerY);
    EXPECT_EQ(explorer->sortDirection, -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a"}));
    // The name column's right edge dragged 60 pixels right.
    const int edge = explorer->controlRect.x + explorer->columns[0].width;
    send(InputKind::MouseMove, edge, headerY);
    // The press has to land on the edge itself. The name column starts at its default of 240, so
    // moving by 60 gives 300.
    press(edge, headerY);
    send(InputKind::MouseMove, edge + 60, headerY);
    release(edge + 60, headerY);
    EXPECT_EQ(explorer->columns[0].width, 300);
    EXPECT_EQ(explorer->sortColumn, "size"); // no click came of it
}

// Only the flag is checked, on a control that has browsed nowhere; no right click is sent.
TEST_F(Explorer, ARightClickIsLeftToTheOwningPanel) {
    make();
    EXPECT_FALSE(explorer->contextMenuTarget);
}

} // namespace
