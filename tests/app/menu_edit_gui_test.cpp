// The bar's edit and view menus inside the editor's own start-up: every item a command with its
// default key, the grey and check rules as the bar opens, and what the items do to the scene.
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "effect/script_effect.h"
#include "foundation/event_service.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/effect_registry.h"
#include "model/group.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"
#include "ui/dialogs/edit_menu.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/timeline/preview_level_meter.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_client.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
using Window::WindowMenuManager;

// Drives the edit and view menus of a running program by command name and checks the model, panels
// and render settings behind them. A test calls start first, optionally filling the data folder,
// and TearDown ends the program. The helpers find a command in the shortcut table, then use its
// menu and item id to reach the GTK item, so table and menu are tested together. State is mostly
// set directly on the scene or settings, and the mark and grey helpers refresh the menus before
// reading them.
class EditViewMenus : public X::DisplayTest {
protected:
    // The callback lets a test write settings or scripts into the data folder for the program to
    // start with. It is wrapped because calling an empty std::function throws, and most tests pass
    // none. The edit pointer is fetched only once the program exists.
    void start(const std::function<void(const TestSupport::DataFolder&)>& prepare = {}) {
        program = std::make_unique<TestSupport::InProcessProgram>([&](const TestSupport::DataFolder& data) {
            if (prepare) prepare(data);
        });
        edit = &System::Service<Edit::EditService>::get();
    }
    // Ends the program here, while the fixture and its display base are still whole, instead of
    // leaving it to the member's destructor.
    void TearDown() override { program.reset(); }

    // Compares whole names, including the menu prefix before the colon, and returns a pointer into
    // the table's own list, or null when no name matches.
    static const Window::Shortcut* command(const std::string& name) {
        for (const auto& shortcut : Window::ShortcutTable::get().shortcuts())
            if (shortcut.name == name) return &shortcut;
        return nullptr;
    }
    // Runs the item as choosing it would.
    static void run(const std::string& name) {
        // A failed assertion here returns from this helper only; the calling test is marked failed
        // but carries on with its next line.
        const Window::Shortcut* found = command(name);
        ASSERT_TRUE(found) << name;
        GtkWidget* item = Window::findMenuItem(found->menu, found->menuItemId);
        ASSERT_NE(item, nullptr) << name;
        // Activating the widget sends the item's own signal, so the menu wiring is exercised as
        // well as the command behind it.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
    // The item's grey state as the bar shows it when it opens.
    static bool enabled(const std::string& name) {
        // Refreshing stands in for opening the bar. Without it the grey state could date from
        // before the test changed the selection, cursor or range.
        WindowMenuManager::get().refreshMenus();
        const Window::Shortcut* found = command(name);
        EXPECT_TRUE(found) << name;
        // EXPECT does not stop the function, so the pointer is tested again before use; an unknown
        // name counts as disabled.
        return found && Window::isMenuItemEnabled({found->menu, found->menuItemId});
    }
    static bool checked(const std::string& name) {
        WindowMenuManager::get().refreshMenus();
        const Window::Shortcut* found = command(name);
        EXPECT_TRUE(found) << name;
        return found && Window::isMenuItemChecked({found->menu, found->menuItemId});
    }
    // A figure over start .. end on the layer.
    std::shared_ptr<Edit::Object> place(int layer, int start, int end) {
        // Both frames belong to the object, so place(0, 10, 20) covers 11 frames. It works on the
        // current scene and needs start to have run.
        const auto scene = edit->getCurrentScene();
        auto object = scene->addObject(layer, start, end);
        object->setEffectByDefine(Edit::EffectRegistry::current()->findEffect("図形"));
        scene->flushLayers();
        return object;
    }
    int cursor() const { return edit->getCurrentScene()->cursorFrame; }
    static std::string labelOf(GtkWidget* item) {
        // An item without a text label gives an empty string, which keeps a null pointer out of
        // std::string.
        GtkWidget* label = Window::menuItemTextLabel(item);
        return label ? gtk_label_get_label(GTK_LABEL(label)) : "";
    }
    // One entry per item of the menu: "-" for a separator, the label, or "folder: a b" for a
    // submenu with its items.
    static std::vector<std::string> outline(GtkWidget* menu) {
        // Calls itself for submenus, so a whole folder becomes one string: the folder's label, a
        // colon, then its entries joined by spaces.
        std::vector<std::string> items;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* child = children; child; child = child->next) {
            GtkWidget* item = GTK_WIDGET(child->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                items.push_back("-");
            } else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
                std::string text = std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) + ":";
                for (const std::string& entry : outline(sub)) text += " " + entry;
                items.push_back(text);
            } else {
                items.push_back(labelOf(item));
            }
        }
        // GTK hands over a new list but keeps the widgets, so only the list nodes are freed here.
        g_list_free(children);
        return items;
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    Edit::EditService* edit = nullptr;
};

TEST_F(EditViewMenus, EveryItemIsACommandWithItsDefaultKey) {
    start();
    struct Case {
        const char* name;
        int key;
    };
    // A key of 0 is compared like the others, so an item that gains a default key fails here just
    // as one that loses its key does.
    const Case cases[] = {
        {"編集:次のフレームに移動", 0x27},
        {"編集:前のフレームに移動", 0x25},
        {"編集:次のセクションに移動", 0x28},
        {"編集:前のセクションに移動", 0x26},
        {"編集:先頭のフレームに移動", 0x24},
        {"編集:最後のフレームに移動", 0x23},
        {"編集:選択開始フレームに移動", 0},
        {"編集:選択終了フレームに移動", 0},
        {"編集:カスタムフレーム次移動A", 0x22},
        {"編集:カスタムフレーム前移動A", 0x21},
        {"編集:カスタムフレーム次移動D", 0},
        {"編集:指定時間に移動", 0},
        {"編集:オブジェクトを切り取り", 0x4058},
        {"編集:オブジェクトをコピー", 0x4043},
        {"編集:オブジェクトを貼り付け", 0x4056},
        {"編集:オブジェクトを削除", 0x2E},
        {"編集:オブジェクトを複製", 0x4044},
        {"編集:オブジェクトを分割", 0x53},
        {"編集:オブジェクトを左側に詰める", 0},
        {"編集:オブジェクトを切り取りして詰める", 0x6058},
        {"編集:オブジェクトを切り出し", 0x4054},
        {"編集:オブジェクトの長さを変更", 0},
        {"編集:クリップボードにイメージをコピー", 0},
        {"編集:クリップボードにイメージをコピー(背景透過)", 0},
        {"編集:オブジェクトの中間点を追加", 0x50},
        {"編集:オブジェクトの中間点を削除", 0},
        {"編集:オブジェクトのグループ化", 0x4047},
        {"編集:オブジェクトのグループ解除", 0x6047},
        {"編集:オブジェクトの表示・非表示", 0},
        {"編集:現在のフレームを選択開始フレームにする", 0xDB},
        {"編集:現在のフレームを選択終了フレームにする", 0xDD},
        {"編集:フレーム範囲選択を解除", 0},
        {"編集:現在のフレームのオブジェクトを選択", 0x09},
        {"編集:次のオブジェクトを選択", 0xBE},
        {"編集:前のオブジェクトを選択", 0xBC},
        {"編集:元に戻す", 0x405A},
        {"編集:やり直し", 0x605A},
        {"編集:キャッシュを破棄", 0x74},
        {"表示:レイヤー編集", 0},
        {"表示:ズームイン", 0x6B},
        {"表示:ズームアウト", 0x6D},
        {"表示:ズームイン(レイヤー)", 0xDE},
        {"表示:ズームアウト(レイヤー)", 0xDC},
        {"表示:グリッド(BPM)の表示", 0},
        {"表示:グリッド(カメラ制御)の表示", 0},
        {"表示:音声波形の表示", 0},
        {"表示:編集視点(カメラ制御)表示", 0},
        {"表示:クリッピングオブジェクトの視覚化", 0},
        {"表示:音量レベルメーターの表示", 0},
        {"表示:プレビュー再生・停止", 0},
        {"表示:プレビュー再生・一時停止", 0x20},
        {"表示:再生バッファの最大まで取得して再生", 0},
    };
    // A missing name ends the test at once, since the next checks read through the pointer. The
    // menu must be set because the run and state helpers look the item up through it.
    for (const Case& c : cases) {
        const Window::Shortcut* found = command(c.name);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->defaultCode, c.key) << c.name;
        EXPECT_NE(found->menu, nullptr) << c.name;
    }
}

TEST_F(EditViewMenus, GreyRulesFollowTheTargetsTheCursorAndTheGroups) {
    start();
    const auto scene = edit->getCurrentScene();
    // Nothing selected and no focus object: the target commands are greyed.
    for (const char* name : {"編集:オブジェクトを切り取り", "編集:オブジェクトを削除", "編集:オブジェクトを分割",
                             "編集:オブジェクトの表示・非表示", "編集:オブジェクトのグループ解除",
                             "編集:オブジェクトを貼り付け", "編集:元に戻す", "編集:フレーム範囲選択を解除"})
        EXPECT_FALSE(enabled(name)) << name;
    for (const char* name : {"編集:次のフレームに移動", "編集:キャッシュを破棄",
                             "編集:クリップボードにイメージをコピー", "編集:現在のフレームのオブジェクトを選択"})
        EXPECT_TRUE(enabled(name)) << name;

    // "分割": some target starts before the cursor and ends at or after it.
    const auto object = place(0, 10, 20);
    // With nothing selected, the focus object alone serves as the target of the commands checked
    // next.
    edit->setFocusObject(object);
    struct Case {
        int cursor;
        bool split;
    };
    // The object covers 10 to 20. A cut at 10 would leave nothing on the left, so 11 is the first
    // cursor that enables the item; 20 still has one frame on the right, and 21 is past the end.
    for (const Case& c : {Case{9, false}, Case{10, false}, Case{11, true}, Case{20, true}, Case{21, false}}) {
        scene->cursorFrame = c.cursor;
        EXPECT_EQ(enabled("編集:オブジェクトを分割"), c.split) << c.cursor;
    }
    EXPECT_TRUE(enabled("編集:オブジェクトを削除"));
    EXPECT_FALSE(enabled("編集:オブジェクトを切り出し"));
    // The range is the only thing changed between the two checks, so it is what turns the cut-out
    // item on, along with the item that clears the range.
    scene->frameRangeStart = 0;
    scene->frameRangeEnd = 5;
    EXPECT_TRUE(enabled("編集:オブジェクトを切り出し"));
    EXPECT_TRUE(enabled("編集:フレーム範囲選択を解除"));

    // Three selected of which one has no group: "グループ解除" greyed; all grouped: enabled.
    const auto second = place(1, 10, 20);
    const auto third = place(2, 10, 20);
    for (const auto& o : {object, second, third}) edit->selectObject(o, false);
    EXPECT_TRUE(enabled("編集:オブジェクトのグループ化"));
    // Objects are grouped by sharing one Group pointer. Setting it by hand on two of the three
    // gives the mixed selection that the first check needs, and the third then completes it.
    auto group = std::make_shared<Edit::Group>();
    object->group = group;
    second->group = group;
    EXPECT_FALSE(enabled("編集:オブジェクトのグループ解除"));
    third->group = group;
    EXPECT_TRUE(enabled("編集:オブジェクトのグループ解除"));
}

TEST_F(EditViewMenus, CursorItemsStayWithinTheSceneAndReadTheCustomSteps) {
    start();
    const auto scene = edit->getCurrentScene();
    // An empty scene: every move stays at 0.
    for (const char* name : {"編集:次のフレームに移動", "編集:最後のフレームに移動", "編集:選択終了フレームに移動"}) {
        run(name);
        EXPECT_EQ(cursor(), 0) << name;
    }
    // The last frame of the scene becomes 99, the upper limit for the moves below.
    place(0, 0, 99);
    struct Case {
        int from;
        const char* item;
        int expected;
    };
    // Step A is 5 frames and step B is 30, so 10 goes back to 5 and 0 goes forward to 30. From 95
    // a step of 5 would give 100, which is held at 99. No frame range is set yet, so the range
    // items fall back to the ends of the scene, 0 and 99.
    const Case cases[] = {
        {99, "編集:次のフレームに移動", 99},      {0, "編集:前のフレームに移動", 0},
        {50, "編集:次のフレームに移動", 51},      {50, "編集:先頭のフレームに移動", 0},
        {10, "編集:最後のフレームに移動", 99},    {40, "編集:選択開始フレームに移動", 0},
        {40, "編集:選択終了フレームに移動", 99},  {0, "編集:カスタムフレーム次移動A", 5},
        {10, "編集:カスタムフレーム前移動A", 5},  {0, "編集:カスタムフレーム次移動B", 30},
        {95, "編集:カスタムフレーム次移動A", 99},
    };
    // The expected frames above were worked out for these two values; a different default stops
    // the test here and not with puzzling cursor results.
    ASSERT_EQ(scene->getRate(), 30);
    ASSERT_EQ(scene->getScale(), 1);
    for (const Case& c : cases) {
        scene->cursorFrame = c.from;
        run(c.item);
        EXPECT_EQ(cursor(), c.expected) << c.item << " from " << c.from;
    }
    // With a frame range its ends, the end no later than the last frame.
    scene->frameRangeStart = 20;
    // The end lies past the last frame on purpose: 120 has to come back as 99, while the start at
    // 20 is used as it is.
    scene->frameRangeEnd = 120;
    run("編集:選択開始フレームに移動");
    EXPECT_EQ(cursor(), 20);
    run("編集:選択終了フレームに移動");
    EXPECT_EQ(cursor(), 99);
}

TEST_F(EditViewMenus, FocusItemsCycleTheStackAndStepAlongTheLayer) {
    start();
    const auto scene = edit->getCurrentScene();
    const auto top = place(0, 0, 29);
    const auto middle = place(1, 10, 29);
    const auto bottom = place(2, 5, 40);
    const auto later = place(1, 50, 60);
    // Frame 20 lies inside the objects on layers 0, 1 and 2, but not inside the later one on layer
    // 1, which starts at 50.
    scene->cursorFrame = 20;
    // Down the stack from the top, wrapping from the bottom layer to the top.
    const std::shared_ptr<Edit::Object> expected[] = {top, middle, bottom, top};
    // The first press finds the top object, and each press after that depends on the focus left by
    // the one before, so the order of this list matters.
    for (const auto& object : expected) {
        run("編集:現在のフレームのオブジェクトを選択");
        EXPECT_EQ(scene->focusObject, object);
    }
    // Nothing under the cursor: the focus stays.
    scene->cursorFrame = 45;
    run("編集:現在のフレームのオブジェクトを選択");
    EXPECT_EQ(scene->focusObject, top);

    // Stepping stays on layer 1, where the objects start at 10 and 50, and the cursor jumps to the
    // start of the object chosen. Unlike the cycling above it does not wrap: a press at either end
    // leaves the focus where it is.
    edit->setFocusObject(middle);
    run("編集:次のオブジェクトを選択");
    EXPECT_EQ(scene->focusObject, later);
    EXPECT_EQ(cursor(), 50);
    run("編集:次のオブジェクトを選択");
    EXPECT_EQ(scene->focusObject, later);
    EXPECT_EQ(cursor(), 50);
    run("編集:前のオブジェクトを選択");
    EXPECT_EQ(scene->focusObject, middle);
    EXPECT_EQ(cursor(), 10);
    run("編集:前のオブジェクトを選択");
    EXPECT_EQ(scene->focusObject, middle);
}

TEST_F(EditViewMenus, ShowAndHideFollowTheFirstTarget) {
    start();
    const auto first = place(0, 0, 29);
    const auto second = place(1, 0, 29);
    // The two targets start out different. The first is hidden, so the run shows both; flipping
    // each one separately would have hidden the second. The next run finds the first shown and
    // hides both.
    first->effects.front()->disable = true;
    edit->selectObject(first, false);
    edit->selectObject(second, false);
    run("編集:オブジェクトの表示・非表示");
    EXPECT_FALSE(first->effects.front()->disable);
    EXPECT_FALSE(second->effects.front()->disable);
    run("編集:オブジェクトの表示・非表示");
    EXPECT_TRUE(first->effects.front()->disable);
    EXPECT_TRUE(second->effects.front()->disable);
}

TEST_F(EditViewMenus, TheViewMenuListsThePanelsZoomsAidsAndPlayback) {
    // The list mixes usable and unusable entries: 0 appears as WindowSize, 50 and 100 as
    // percentages, while the empty entry and -3 get no item in the expected menu.
    start([](const TestSupport::DataFolder& data) {
        data.write("system.conf", "[Config]\r\nPreviewZoom=0,50,,-3,100\r\n");
    });
    auto& bar = WindowMenuManager::get();
    bar.refreshMenus();
    const std::vector<std::string> items = outline(bar.topMenu(2).menu());
    // Each panel but the explorers in the bar, in panel order; the explorers in their folder.
    std::vector<std::string> panels;
    // Built in the same form that outline gives a folder, so the two strings can be compared
    // directly.
    std::string explorers = "メディアエクスプローラー:";
    for (Window::WindowClient* panel : Window::WindowService::get().panels()) {
        if (panel->id().starts_with("Window.explorer"))
            explorers += " " + panel->title;
        else
            panels.push_back(panel->title);
    }
    ASSERT_FALSE(panels.empty());
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + static_cast<long>(panels.size())), panels);
    // The 13 are the explorer folder plus the 12 fixed entries listed below. The assertion also
    // guards the index and the iterator range that follow.
    ASSERT_EQ(items.size(), panels.size() + 13) << ::testing::PrintToString(items);
    EXPECT_EQ(items[panels.size()], explorers);
    const std::vector<std::string> fixed(items.begin() + static_cast<long>(panels.size()) + 1, items.end());
    EXPECT_EQ(fixed,
              (std::vector<std::string>{
                  "-",
                  "プレビュー編集の拡大表示: WindowSize 50% 100% - ズームイン ズームアウト",
                  "レイヤー編集の拡大表示: ズームイン(レイヤー) ズームアウト(レイヤー)",
                  "-",
                  "グリッド(BPM)の表示",
                  "グリッド(カメラ制御)の表示",
                  "音声波形の表示",
                  "編集視点(カメラ制御)表示",
                  "クリッピングオブジェクトの視覚化",
                  "音量レベルメーターの表示",
                  "-",
                  "プレビュー再生: プレビュー再生・停止 プレビュー再生・一時停止 再生バッファの最大まで取得して再生",
              }));
}

TEST_F(EditViewMenus, WithoutPreviewZoomsTheZoomFolderHoldsOnlyItsSteps) {
    // An empty setting yields no zoom entries, yet the separator and the two step items remain.
    start([](const TestSupport::DataFolder& data) { data.write("system.conf", "[Config]\r\nPreviewZoom=\r\n"); });
    const std::vector<std::string> items = outline(WindowMenuManager::get().topMenu(2).menu());
    EXPECT_NE(std::find(items.begin(), items.end(), "プレビュー編集の拡大表示: - ズームイン ズームアウト"), items.end())
        << ::testing::PrintToString(items);
}

TEST_F(EditViewMenus, APanelItemTogglesThePanelAndItsMarkFollows) {
    start();
    // The panel is hidden and not destroyed by its item, so this pointer serves through both
    // toggles.
    auto* timeline = &TestSupport::requirePanel<Component::EditComponent>();
    ASSERT_FALSE(timeline->isHidden());
    EXPECT_TRUE(checked("表示:レイヤー編集"));
    run("表示:レイヤー編集");
    EXPECT_TRUE(timeline->isHidden());
    EXPECT_FALSE(checked("表示:レイヤー編集"));
    run("表示:レイヤー編集");
    EXPECT_FALSE(timeline->isHidden());
    EXPECT_TRUE(checked("表示:レイヤー編集"));
}

TEST_F(EditViewMenus, ZoomItemsStepThePreviewAndTheTimeline) {
    start();
    auto& preview = TestSupport::requirePanel<Component::PreviewEditComponent>();
    // A step multiplies by 1.1, which would take 3900 to 4290, so the result shows the upper limit
    // of 4000. At the other end, 10 is the lower limit and zooming out leaves it alone.
    preview.preview().setZoom(3900);
    run("表示:ズームイン");
    EXPECT_EQ(preview.preview().zoom(), 4000);
    preview.preview().setZoom(10);
    run("表示:ズームアウト");
    EXPECT_EQ(preview.preview().zoom(), 10);
    // Zoom 0 means fitted to the window, so there is no number to multiply; the step starts from
    // the fitted zoom instead. A fit of 50 would give 55.
    preview.preview().setZoom(0);
    const int fit = preview.getFitZoom();
    run("表示:ズームイン");
    EXPECT_EQ(preview.preview().zoom(), static_cast<int>(std::lround(static_cast<float>(fit) * 1.1f)));

    // One timeline level up from 10000 keeps the cursor's place on screen.
    auto& timeline = TestSupport::requirePanel<Component::EditComponent>();
    place(0, 0, 2000);
    const auto scene = edit->getCurrentScene();
    timeline.setFrameZoom(10000, 0);
    edit->setCurrentFrame(300);
    // Reads the view and cursor afresh at every call, so the same lambda gives the position before
    // and after the zoom. Frame 300 may shift by at most one pixel, which leaves room for
    // rounding.
    const auto pixel = [&] { return timeline.view().pixelOfFrame(scene->cursorFrame); };
    const auto before = pixel();
    run("表示:ズームイン(レイヤー)");
    EXPECT_EQ(scene->zoom.get(), 15000);
    EXPECT_NEAR(static_cast<double>(pixel()), static_cast<double>(before), 1.0);
    run("表示:ズームアウト(レイヤー)");
    EXPECT_EQ(scene->zoom.get(), 10000);
}

TEST_F(EditViewMenus, DisplayAidsToggleFromTheirStoredState) {
    start();
    auto& timeline = TestSupport::requirePanel<Component::EditComponent>();
    auto& render = Render::RenderService::get();
    // Holds the address of the live setting, so the loop can write it directly and read back what
    // the menu item did.
    struct Case {
        const char* item;
        int* value;
    };
    const Case cases[] = {
        {"表示:グリッド(BPM)の表示", &timeline.config.tempoGrid},
        {"表示:グリッド(カメラ制御)の表示", &render.video.settings.cameraGrid},
        {"表示:音声波形の表示", &timeline.config.displayWaveform},
        {"表示:編集視点(カメラ制御)表示", &render.video.settings.cameraFreeView},
        {"表示:クリッピングオブジェクトの視覚化", &render.video.settings.visibleClippingObject},
        {"表示:音量レベルメーターの表示", &render.player.visibleLevelMeter},
    };
    for (const Case& c : cases) {
        // With stored 0, the mark is read as off, the value is then set to 1, and the item must
        // bring it back to 0. An item that flipped the mark it last showed would write 1 and fail.
        for (const int stored : {0, 1}) {
            *c.value = stored;
            EXPECT_EQ(checked(c.item), stored != 0) << c.item;
            // Changed behind the menu's back after it opened: the item still flips what is stored.
            *c.value = 1 - stored;
            run(c.item);
            EXPECT_EQ(*c.value, stored) << c.item;
        }
    }
    // The level meter's item also lays the preview out again: the meter comes and goes with it.
    auto& meter = TestSupport::requirePanel<Component::PreviewEditComponent>().levelMeter();
    for (const bool shown : {true, false}) {
        // Starts from the opposite value, so that the toggle arrives at the state wanted and the
        // meter has to change with it.
        render.player.visibleLevelMeter = shown ? 0 : 1;
        run("表示:音量レベルメーターの表示");
        EXPECT_EQ(meter.visible, shown);
    }
}

TEST_F(EditViewMenus, ClearingTheCachesIsOneSectionThatReadsMediaAndScriptsAnew) {
    start([](const TestSupport::DataFolder& data) {
        data.write("Script/t.anm2", "--track0:Size,0,100,50\r\nobj.ox = 1\r\n");
    });
    auto* files = Effect::effectFileServices();
    ASSERT_NE(files, nullptr);
    const unsigned before = files->mediaChangeCounter();
    // The listener stays registered after the test body returns, until the program ends, so it
    // shares ownership of the counter and does not refer to a local variable.
    auto sections = std::make_shared<int>(0);
    edit->eventService->sceneListeners.add([sections](int) { ++*sections; });
    // Replaces the script after the program has started with the first text, so obj.ox = 2 can
    // only show up if the file is read again.
    program->data().write("Script/t.anm2", "--track0:Size,0,100,50\r\nobj.ox = 2\r\n");

    run("編集:キャッシュを破棄");
    EXPECT_NE(files->mediaChangeCounter(), before);
    EXPECT_EQ(*sections, 1);
    // The effect is looked up after the command has run, not before, so the check reads the record
    // in use now. Its name is the script's file name without the extension.
    auto* script = dynamic_cast<Effect::ScriptEffect*>(Effect::EffectService::get().findEffect("t").prototype.get());
    ASSERT_TRUE(script && script->record);
    EXPECT_NE(script->record->text.find("obj.ox = 2"), std::string::npos) << script->record->text;
}

TEST_F(EditViewMenus, ClearingTheCachesDropsTheImagesKeptBetweenFrames) {
    start();
    place(0, 0, 99);
    auto& video = Render::RenderService::get().video;
    for (int frame : {0, 1}) ASSERT_TRUE(PaintTest::renderFrame(video, Render::RenderTaskType::Output, frame).image);
    // Something must be kept beforehand, or the zeros checked after the command would prove
    // nothing.
    ASSERT_GT(video.steadyImages().keptCount(), 0u) << "a still figure is kept between frames";
    run("編集:キャッシュを破棄");
    // The counts and the byte total are checked separately, so a kind of image left behind shows
    // up in its own line.
    EXPECT_EQ(video.steadyImages().keptCount(), 0u);
    EXPECT_EQ(video.steadyImages().keptColoursCount(), 0u);
    EXPECT_EQ(video.steadyImages().keptCompositeCount(), 0u);
    EXPECT_EQ(video.steadyImages().keptBytes(), 0u);
}

TEST_F(EditViewMenus, PlayPauseKeepsTheFrameReachedAndPlayStopReturns) {
    start();
    // At 900 frames the object leaves playback from frame 20 plenty of room before the scene ends.
    place(0, 0, 899);
    auto& player = Render::RenderService::get().player;
    const auto scene = edit->getCurrentScene();
    struct Case {
        const char* item;
        bool returns;
    };
    for (const Case& c : {Case{"表示:プレビュー再生・一時停止", false}, Case{"表示:プレビュー再生・停止", true}}) {
        edit->setCurrentFrame(20);
        run(c.item);
        // Waits until playback is clearly past its start at 20. Stopping earlier could leave too
        // little distance to tell a cursor that stayed from one that returned.
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return player.isPlaying() && scene->playFrame.load() > 25; }, 20000))
            << c.item;
        // The same item, chosen a second time, ends playback. Pausing keeps a cursor beyond 25,
        // while stopping puts it back on 20.
        run(c.item);
        EXPECT_FALSE(player.isPlaying()) << c.item;
        if (c.returns)
            EXPECT_EQ(cursor(), 20) << c.item;
        else
            EXPECT_GT(cursor(), 25) << c.item;
    }
}

} // namespace
