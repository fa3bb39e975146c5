// The media explorer panel without a window: its name and id, the address field following the
// folder and the bookmarks (also across two panels), Enter in the address field, adding a
// bookmark (the proposed name, a missing folder, a cancelled dialog), the first panel reading
// the bookmark file and writing it back only after a change, and the view menu's item text.
#include "tests/ui/dialogs/explorer_panel_fixture.h"
#include "ui/window/virtual_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Component::Bookmark;
using Component::BookmarkList;
using Component::ExplorerComponent;
using ExplorerTest::ExplorerPanel;

const auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment(new TestSupport::ExplorerHome);

TEST_F(ExplorerPanel, EachPanelIsNamedFromOneAndOnlyTheFirstStartsWithItsOwnLayout) {
    const ExplorerComponent& first = make(0);
    const ExplorerComponent& third = make(2);
    EXPECT_EQ(first.title, "メディアエクスプローラー:1");
    EXPECT_EQ(first.id(), "Window.explorer:1");
    EXPECT_EQ(third.title, "メディアエクスプローラー:3");
    EXPECT_EQ(third.id(), "Window.explorer:3");
    // Every explorer docks in the left column; only the first starts shown.
    const auto areaOf = [](const Window::WindowClient& panel) { return panel.area; };
    EXPECT_EQ(areaOf(first), ExplorerComponent::firstLayout.area);
    EXPECT_EQ(areaOf(third), ExplorerComponent::otherLayout.area);
    EXPECT_FALSE(first.isHidden());
    EXPECT_TRUE(third.isHidden());
    EXPECT_EQ(first.browser->defaultColumns, (std::vector<std::string>{"name", "size", "modified"}));
}

TEST_F(ExplorerPanel, EnterInTheAddressFieldBrowsesToItsTextAndTheFieldShowsTheFolder) {
    ExplorerComponent& panel = make(0);
    panel.address->setText((media / "Music").string());
    EXPECT_TRUE(panel.address->procKeyDown(Control::Key::enter));
    ASSERT_TRUE(settle(panel, (media / "Music").string()));
    EXPECT_EQ(panel.address->text, (media / "Music").string());

    // Parent, back and forward move the field along.
    panel.parentButton->clickHandler(*panel.parentButton);
    ASSERT_TRUE(settle(panel, media.string()));
    EXPECT_EQ(panel.address->text, media.string());
    panel.backButton->clickHandler(*panel.backButton);
    ASSERT_TRUE(settle(panel, (media / "Music").string()));
    panel.forwardButton->clickHandler(*panel.forwardButton);
    ASSERT_TRUE(settle(panel, media.string()));
    EXPECT_EQ(panel.address->text, media.string());
}

TEST_F(ExplorerPanel, AnAddedBookmarkNamesTheFolderInEveryPanelAndARemovalInOneRefreshesTheOther) {
    ExplorerComponent& first = make(0);
    ExplorerComponent& second = make(1);
    const fs::path sample = media / "Sample.take2";
    ASSERT_TRUE(browse(first, sample));
    ASSERT_TRUE(browse(second, sample));
    EXPECT_EQ(second.address->text, sample.string());

    answer = "Takes";
    first.addBookmark(first.browser->currentPath());
    EXPECT_EQ(asked, (std::vector<std::string>{"ブックマークの追加:Sample"}));
    EXPECT_EQ(BookmarkList::shared().items(), (std::vector<Bookmark>{{"Takes", sample.string()}}));
    EXPECT_EQ(first.address->text, "Takes");
    EXPECT_EQ(second.address->text, "Takes");
    EXPECT_EQ(Component::explorerItemText(second), "Takes");

    second.removeCurrentBookmark();
    EXPECT_TRUE(BookmarkList::shared().empty());
    EXPECT_EQ(first.address->text, sample.string());
    EXPECT_EQ(second.address->text, sample.string());
    EXPECT_EQ(Component::explorerItemText(first), sample.string());
}

TEST_F(ExplorerPanel, AddingABookmarkProposesTheFoldersNameAndAMissingFolderOrACancelAddsNothing) {
    ExplorerComponent& panel = make(0);
    // A folder without a dot proposes its whole name; a cancel adds nothing.
    panel.addBookmark((media / "Music").string());
    EXPECT_EQ(asked, (std::vector<std::string>{"ブックマークの追加:Music"}));
    EXPECT_TRUE(BookmarkList::shared().empty());
    EXPECT_FALSE(BookmarkList::shared().changed());

    // A folder that is not there: the error box, no question, nothing added.
    asked.clear();
    answer = "Gone";
    panel.addBookmark((media / "Gone.folder").string());
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "このフォルダはブックマークに追加できません");
    EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Error);
    EXPECT_TRUE(BookmarkList::shared().empty());

    // A path variable is expanded to test and propose, and kept in the bookmark.
    fs::create_directories(data.path() / "Stills");
    panel.addBookmark("%AppData%/Stills");
    EXPECT_EQ(asked, (std::vector<std::string>{"ブックマークの追加:Stills"}));
    EXPECT_EQ(BookmarkList::shared().items(), (std::vector<Bookmark>{{"Gone", "%AppData%/Stills"}}));
}

TEST_F(ExplorerPanel, TheFirstPanelReadsTheFileAndWritesItBackOnlyAfterAChange) {
    const std::string text = "[bookmark.0]\r\nname=Music\r\npath=" + (media / "Music").string() +
                             "\r\n[bookmark.2]\r\nname=Lost\r\npath=/lost\r\n";
    TestSupport::writeFile(bookmarkFile(), text);
    make(0);
    make(1);
    EXPECT_EQ(BookmarkList::shared().items(), (std::vector<Bookmark>{{"Music", (media / "Music").string()}}));
    panels.clear();
    EXPECT_EQ(TestSupport::readFile(bookmarkFile()), text) << "unchanged list, unchanged file";

    ExplorerComponent& panel = make(0);
    ExplorerComponent& other = make(1);
    ASSERT_TRUE(browse(other, media / "Music"));
    EXPECT_EQ(other.address->text, "Music");
    other.removeCurrentBookmark();
    // Only the first panel writes, when it goes.
    panels.pop_back();
    EXPECT_EQ(TestSupport::readFile(bookmarkFile()), text);
    (void)panel;
    panels.clear();
    EXPECT_EQ(TestSupport::readFile(bookmarkFile()), "");
}

TEST_F(ExplorerPanel, TheMenusItemTextIsTheTitleBeforeAnyFolderIsShown) {
    ExplorerComponent& panel = make(1);
    EXPECT_EQ(Component::explorerItemText(panel), "メディアエクスプローラー:2");
}

} // namespace
