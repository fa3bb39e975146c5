// The folder browser on the real main window of the test display: its rows drawn, and a row
// dragged by xdotool onto a panel of the same window that takes dropped files.
#include "ui/window/explorer_control.h"

#include "tests/foundation/language_scope.h"
#include "tests/test_support.h"
#include "tests/ui/window/mouse_probe.h"
#include "tests/ui/window/widget_fixture.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Control::ExplorerControl;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;

// Shows a temporary folder of three files in an explorer on the real window, for tests that read
// pixels or drag rows with xdotool.
class ExplorerWindow : public TestSupport::WidgetWindowTest {
protected:
    ExplorerWindow() : WidgetWindowTest({0, 0, 500, 400}) {}

    void SetUp() override {
        WidgetWindowTest::SetUp();
        // A skip in the base class returns from its SetUp alone, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        // The numbers are chosen to tell the two orders apart: sorted as plain text, "clip 10"
        // would come before "clip 2".
        for (const char* name : {"clip 1.mp4", "clip 2.mp4", "clip 10.mp4"})
            TestSupport::writeFile(folder.path() / name, "data");
        explorer = std::make_unique<ExplorerControl>(frame, 0, 0, 0, 0);
        explorer->settings.folderPath = folder.str();
        Window::relayoutChildren(frame);
        // The listing finishes while events are pumped. The path is checked as well, since "not
        // listing" alone does not show that the folder has been opened.
        ASSERT_TRUE(pumpUntil([&] { return !explorer->isListing() && !explorer->currentPath().empty(); }));
        explorer->procPaint();
        pump(50);
        GtkWidget* area = service->drawingArea();
        // xdotool needs screen coordinates; the tests add this origin to their client points.
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
    }
    void TearDown() override {
        // The probes are given a reference to log, which is declared after them and so destroyed
        // before them. Clearing them here ends their use of it in time.
        probes.clear();
        explorer.reset();
    }
    // The client point in the middle of a row's name.
    std::pair<int, int> rowPoint(int index) const {
        // The header, the rows above and half a row: with both heights at 20, row 2 has its middle
        // at 20 + 40 + 10 = 70. The 60 pixels across fall within the name column.
        return {explorer->controlRect.x + 60, explorer->controlRect.y + explorer->headerHeight() +
                                                  index * explorer->rowHeight() + explorer->rowHeight() / 2};
    }

    // Declared before the explorer, so the folder outlasts the control that shows it.
    TestSupport::TempDir folder;
    std::unique_ptr<ExplorerControl> explorer;
    std::vector<std::unique_ptr<TestSupport::MouseProbe>> probes;
    std::vector<std::string> log;
    int originX = 0;
    int originY = 0;
};

TEST_F(ExplorerWindow, RowsAreDrawnWithTheSelectionMarked) {
    ASSERT_EQ(explorer->entries.size(), 3u);
    EXPECT_EQ(explorer->entries[1].name, "clip 2.mp4");
    const TestSupport::Rgb selection = brushColour(Window::BrushSet::buttonBodySelect);
    const TestSupport::Rgb background = brushColour(Window::BrushSet::background);
    const auto [x, y] = rowPoint(1);
    // A band of 100 by 6 pixels, well to the right of the point clicked, so it also shows that the
    // mark extends along the row.
    const Media::PixelRect row{explorer->controlRect.x + 300, y - 3, 100, 6};
    // Taken before the click, to show that the colour counted afterwards comes from the selection.
    EXPECT_EQ(countNearer(row, selection, background), 0);
    click(x, y);
    EXPECT_TRUE(explorer->entries[1].selected);
    EXPECT_GT(countNearer(row, selection, background), 300); // the text of the row covers some
    // Text ink in the name column of the first row.
    const TestSupport::Rgb ink = brushColour(Window::BrushSet::text);
    const auto [nx, ny] = rowPoint(0);
    EXPECT_GT(countNearer({nx - 30, ny - 6, 80, 12}, ink, background), 10);
}

// The column titles are drawn in the user's language: a long title reaches far past where the
// source text's two characters end.
TEST_F(ExplorerWindow, ColumnTitlesAreDrawnInTheUsersLanguage) {
    const TestSupport::Rgb ink = brushColour(Window::BrushSet::text);
    const TestSupport::Rgb body = brushColour(Window::BrushSet::buttonBody);
    // The header's first 200 columns, without its top and bottom 2 rows, so that edge lines there
    // do not count as ink.
    const Media::PixelRect title{explorer->controlRect.x, explorer->controlRect.y + 2, 200,
                                 explorer->headerHeight() - 4};
    // The second value is the last column with ink, which is where the source title ends.
    const int sourceEnd = inkColumns(title, ink, body).second;
    ASSERT_GT(sourceEnd, title.x) << "the name column's title";
    // Translates the title "名前" into a much longer text while the object lives. The header has to
    // be painted again to show it.
    TestSupport::LanguageScope language("[Dialog]\r\n名前=Name of the File Shown\r\n");
    explorer->procPaint();
    pump(50);
    EXPECT_GT(inkColumns(title, ink, body).second, sourceEnd + 60);
}

TEST_F(ExplorerWindow, ARowDraggedOntoADropTargetOfTheWindowDeliversItsPath) {
    // The panel starts at 520, to the right of the explorer's 500 pixels, so the two do not
    // overlap.
    probes.push_back(std::make_unique<TestSupport::MouseProbe>(log, "panel", Media::PixelRect{520, 0, 200, 300}, 1));
    probes.back()->dropTarget = true;
    const auto [x, y] = rowPoint(2);
    const std::string sx = std::to_string(originX + x);
    const std::string sy = std::to_string(originY + y);
    // The pauses give the window time to follow each step. The first move of 20 pixels stays on
    // the row and begins the drag; the two moves over the panel let it see the pointer before the
    // button is released.
    TestSupport::XInput::xdotool({"mousemove",
                                  sx,
                                  sy,
                                  "sleep",
                                  "0.2",
                                  "mousedown",
                                  "1",
                                  "sleep",
                                  "0.2",
                                  "mousemove",
                                  std::to_string(originX + x + 20),
                                  sy,
                                  "sleep",
                                  "0.3",
                                  "mousemove",
                                  std::to_string(originX + 560),
                                  std::to_string(originY + 100),
                                  "sleep",
                                  "0.3",
                                  "mousemove",
                                  std::to_string(originX + 600),
                                  std::to_string(originY + 120),
                                  "sleep",
                                  "0.4",
                                  "mouseup",
                                  "1"});
    EXPECT_TRUE(pumpUntil([&] { return !probes.back()->droppedFiles.empty(); }, 5000));
    // Leaves time for the drag to finish before the row's state is checked. A second delivery
    // would also show up in the list by then.
    pump(300);
    // Row 2 is "clip 10.mp4". The path arrives in plain form, with its space unescaped.
    EXPECT_EQ(probes.back()->droppedFiles, std::vector<std::string>{(folder.path() / "clip 10.mp4").string()});
    EXPECT_TRUE(explorer->entries[2].selected);
    EXPECT_FALSE(explorer->pressed); // the row drag ended with GTK's
}

TEST_F(ExplorerWindow, ARowDraggedOntoAnotherProgramDeliversItsFileUri) {
    constexpr int siteX = 1500; // right of the main window
    constexpr int siteY = 100;
    // A separate process with its own window, placed by these arguments, so the file has to travel
    // through the desktop's drag protocol and not within the program.
    TestSupport::XInput::ChildProgram site({LUMORA2_DROP_SITE, std::to_string(siteX), std::to_string(siteY)});
    // The drag must not begin before the other window is there to receive it.
    ASSERT_TRUE(pumpUntil([&] { return site.said("ready"); }, 10000)) << site.output();
    pump(200);
    const auto [x, y] = rowPoint(0);
    const std::string sy = std::to_string(originY + y);
    TestSupport::XInput::xdotool({"mousemove",
                                  std::to_string(originX + x),
                                  sy,
                                  "sleep",
                                  "0.2",
                                  "mousedown",
                                  "1",
                                  "sleep",
                                  "0.2",
                                  "mousemove",
                                  std::to_string(originX + x + 20),
                                  sy,
                                  "sleep",
                                  "0.3",
                                  "mousemove",
                                  std::to_string(siteX + 80),
                                  std::to_string(siteY + 80),
                                  "sleep",
                                  "0.3",
                                  "mousemove",
                                  std::to_string(siteX + 100),
                                  std::to_string(siteY + 100),
                                  "sleep",
                                  "0.4",
                                  "mouseup",
                                  "1"});
    // The other program reports the drop in its output, so the test has to wait for that text.
    EXPECT_TRUE(pumpUntil([&] { return site.said("dropped"); }, 5000)) << site.output();
    // The expected URI is built by GLib, which escapes the space in the name as %20. The string is
    // allocated and is freed below.
    gchar* uri = g_filename_to_uri((folder.path() / "clip 1.mp4").c_str(), nullptr, nullptr);
    EXPECT_TRUE(site.said(std::string("uri ") + uri)) << site.output();
    g_free(uri);
}

} // namespace
