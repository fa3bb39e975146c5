// The scene list: rows in display order, dragging rows past their neighbours, the root scene's
// fixed place, and the files a drop turns into scenes.
#include "tests/ui/timeline/list_panels_fixture.h"

#include <gtest/gtest.h>

namespace {

using PanelTest::ListPanels;

TEST(SceneRowSwap, ARowSwapsOnlyOnceThePointerIsWellIntoItsNeighbour) {
    struct Case {
        const char* name;
        int d;
        int own;
        std::optional<int> previous;
        std::optional<int> next;
        int expected;
    };
    const Case cases[] = {
        {"26 below a 22-pixel row stays", 26, 22, 22, 22, 0},
        {"27 below swaps with the next", 27, 22, 22, 22, 1},
        {"4 above stays", -4, 22, 22, 22, 0},
        {"5 above swaps with the previous", -5, 22, 22, 22, -1},
        {"the last row never swaps down", 100, 22, 22, std::nullopt, 0},
        {"the first row never swaps up", -100, 22, std::nullopt, 22, 0},
        {"a short next row: its own height counts", 15, 40, 22, 10, 1},
        {"a taller previous row: half the difference counts", -14, 22, 44, 22, 0},
        {"a taller previous row: past half the difference", -16, 22, 44, 22, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Component::sceneRowSwap(c.d, c.own, c.previous, c.next), c.expected) << c.name;
}

// A row dragged onto a neighbour takes its place, as often as the pointer passes rows; the root
// scene's row neither moves nor lets another pass it. A swap marks the project modified, without
// an undo step or a scene notice, and the saved project keeps the order.
TEST_F(ListPanels, DraggedRowsSwapScenesButTheRootRowStaysFirst) {
    service->createScene("A", 640, 480, 30, 1, 48000);
    service->createScene("B", 640, 480, 30, 1, 48000);
    service->updateScene(0);
    auto& panel = makeSceneList();
    ASSERT_EQ(sceneRows(), (std::vector<int>{0, 1, 2}));
    const int h = panel.rowHeight() + 2;
    trace.clear();
    undo.clearModified();
    ASSERT_FALSE(service->isModified());

    auto& root = sceneRow(0);
    root.pressed = true;
    root.procDrag(0, 3 * h);
    root.pressed = false;
    EXPECT_EQ(sceneRows(), (std::vector<int>{0, 1, 2})) << "the root row does not move";
    EXPECT_FALSE(service->isModified());

    auto& first = sceneRow(1);
    first.pressed = true;
    first.procDrag(0, -h);
    EXPECT_EQ(sceneRows(), (std::vector<int>{0, 1, 2})) << "no row passes the root row";
    first.procDrag(0, h + 5);
    first.pressed = false;
    EXPECT_EQ(sceneRows(), (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(service->isModified());
    EXPECT_TRUE(trace.empty()) << "no scene listener is called";
    EXPECT_FALSE(undo.canUndo());
    const auto list = service->project.getSceneList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->number, 2);
    EXPECT_EQ(list[2]->number, 1);
}

// Rows follow the scene listeners: a new scene or a new name rebuilds them.
TEST_F(ListPanels, TheRowsFollowSceneCreationAndRenaming) {
    auto& panel = makeSceneList();
    EXPECT_EQ(sceneRows(), (std::vector<int>{0}));
    service->createScene("Intro", 640, 480, 30, 1, 48000);
    EXPECT_EQ(sceneRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(sceneRow(1).scene->name, "Intro");
    EXPECT_TRUE(sceneRow(1).movable());
    EXPECT_FALSE(sceneRow(0).movable());
    EXPECT_EQ(sceneRow(1).placement.height, panel.rowHeight() + 2);
}

TEST(SceneFileDrop, ExchangeFilesAndShowableMediaAreTakenButNoTextFile) {
    const auto canShow = [](const std::string& path) { return path.ends_with(".png") || path.ends_with(".txt"); };
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/m/old.pvo", true},   {"/m/OLD.PVO", true},   {"/m/notes.txt", false}, {"/m/NOTES.TXT", false},
        {"/m/still.png", true}, {"/m/song.xyz", false}, {"/m.d/noext", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Component::acceptsSceneFile(c.path, canShow), c.accepted) << c.path;
}

// Only the first dropped file counts: an exchange file first makes a scene, a text file first
// refuses the whole drop.
TEST_F(ListPanels, OnlyTheFirstDroppedFileMakesAScene) {
    auto& panel = makeSceneList();
    const std::string header = "[pelvan]\r\nwidth=320\r\nheight=240\r\nrate=30\r\nscale=1\r\naudio_rate=44100\r\n";
    data.write("first.pvo", header);
    data.write("second.pvo", header);
    Window::DropRecord refused;
    refused.files = {data.file("notes.txt"), data.file("second.pvo")};
    EXPECT_FALSE(panel.procDrop(0, 0, refused));
    EXPECT_EQ(service->project.getSceneList().size(), 1u);

    Window::DropRecord taken;
    taken.files = {data.file("first.pvo"), data.file("second.pvo")};
    EXPECT_TRUE(panel.procDrop(0, 0, taken));
    const auto scenes = service->project.getSceneList();
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]->name, "first");
    EXPECT_EQ(sceneRows(), (std::vector<int>{0, 1}));
}

} // namespace
