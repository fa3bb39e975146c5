// The explorer panel's bookmark button on a display: with no bookmark a tooltip for three
// seconds and no list; otherwise the shared list sorted by name in natural order (kept so in the
// file), opened below the address row with the current folder's last bookmark highlighted, and a
// chosen row browses to its folder.
#include "tests/ui/dialogs/explorer_panel_fixture.h"
#include "ui/window/list_box.h"
#include "ui/window/tool_tips.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

class ExplorerBookmarkButton : public ExplorerPanel {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        ExplorerPanel::SetUp();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        Window::ListBox::hide();
        Window::ToolTips::hide();
        ExplorerPanel::TearDown();
    }
    ExplorerComponent& shown(int index) {
        ExplorerComponent& panel = make(index);
        panel.setVisible(true);
        return panel;
    }
};

TEST_F(ExplorerBookmarkButton, WithNoBookmarkItShowsTheTooltipForThreeSecondsAndNoList) {
    ExplorerComponent& panel = shown(0);
    Window::ToolTips::hide();
    panel.bookmarkButton->clickHandler(*panel.bookmarkButton);
    EXPECT_TRUE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::text(), "ブックマークを追加すると表示されます");
    EXPECT_EQ(Window::ToolTips::timeout(), 3000);
    EXPECT_FALSE(Window::ListBox::isShown());
}

TEST_F(ExplorerBookmarkButton, TheListIsSortedNaturallyInPlaceOpensBelowTheAddressRowAndBrowsesToTheChosenFolder) {
    const std::string music = (media / "Music").string();
    const std::string sample = (media / "Sample.take2").string();
    TestSupport::writeFile(bookmarkFile(), "[bookmark.0]\r\nname=Clip 10\r\npath=" + music +
                                               "\r\n[bookmark.1]\r\nname=clip 9\r\npath=" + sample +
                                               "\r\n[bookmark.2]\r\nname=Alt\r\npath=" + music + "\r\n");
    ExplorerComponent& panel = shown(0);
    ASSERT_TRUE(browse(panel, media / "Music"));
    EXPECT_EQ(panel.address->text, "Clip 10") << "the first bookmark of the folder names it";

    panel.bookmarkButton->clickHandler(*panel.bookmarkButton);
    ASSERT_TRUE(Window::ListBox::isShown());
    EXPECT_EQ(Window::ListBox::owner(), &panel);
    EXPECT_EQ(BookmarkList::shared().items(),
              (std::vector<Bookmark>{{"Alt", music}, {"clip 9", sample}, {"Clip 10", music}}));
    EXPECT_EQ(Window::ListBox::count(), 3);
    EXPECT_EQ(Window::ListBox::currentSelection(), 2) << "the folder's last bookmark";
    const Media::PixelRect& row = panel.addressRow->controlRect;
    EXPECT_GT(row.width, 0);
    // Without a main window the row's client pixels are screen pixels.
    EXPECT_EQ(Window::ListBox::frame().y, row.y + row.height);
    EXPECT_EQ(Window::ListBox::frame().x, row.x);

    // One row up: "clip 9", whose folder is browsed.
    Window::ListBox::moveSelection(-1);
    ASSERT_TRUE(settle(panel, sample));
    EXPECT_EQ(panel.address->text, "clip 9");

    // The sort moved bookmarks: the first panel writes them in that order when it goes.
    panels.clear();
    EXPECT_EQ(TestSupport::readFile(bookmarkFile()), "[bookmark.0]\r\nname=Alt\r\npath=" + music +
                                                         "\r\n[bookmark.1]\r\nname=clip 9\r\npath=" + sample +
                                                         "\r\n[bookmark.2]\r\nname=Clip 10\r\npath=" + music + "\r\n");
}

} // namespace
