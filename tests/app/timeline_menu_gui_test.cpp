// The timeline object area's context menu in the started editor: the values it fixes when it opens
// and which items it offers and greys.
#include "effect/effect_base.h"
#include "model/edit_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

// Runs the editor inside the test process, with one figure on layer 1 over frames 100 to 199, and
// checks how its object area reacts to a right click, a file drag and a hover. A test turns a
// frame and a layer into pixels, has openContextPlace fix the place under them, passes that place
// to fillContextMenu and compares the resulting GTK items as strings. The place has to be opened
// first, because the fill works from it. Tests with several cases rebuild the whole fixture for
// each one, so that no menu items or scene edits carry over.
class TimelineMenu : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        // The base class may skip the test; the members then stay null, which TearDown has to cope
        // with.
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        edit = &System::Service<Edit::EditService>::get();
        scene = edit->getCurrentScene();
        area = &TestSupport::requirePanel<Component::EditComponent>().objectArea();
        auto* registry = Edit::EffectRegistry::current();
        object = scene->addObject(1, 100, 199);
        object->setEffectByDefine(registry->findEffect("図形"));
        // Midpoints count from the object's start: 50 here is frame 100 + 50 = 150 on the
        // timeline.
        object->midpoints = {50};
        scene->flushLayers();
        root = std::make_unique<Window::RootMenu>(gtk_menu_new());
        // A new GTK menu has a floating reference. Sinking it makes the fixture an owner, and
        // TearDown gives that reference back.
        g_object_ref_sink(root->menu());
        menu = std::make_unique<Window::BaseMenu>(*root);
    }
    // Takes things down in reverse order of their making: the menu built on the root, the GTK
    // widget while the root can still name it, the root, then the program. The null check and the
    // resets allow a call after a skipped SetUp, and allow the case loops to call this themselves
    // before the framework does.
    void TearDown() override {
        menu.reset();
        if (root) g_object_unref(root->menu());
        root.reset();
        program.reset();
    }

    // The menu's items from the top: "text" or "text!" when greyed, "-" for a separator, and a
    // submenu by its caption.
    std::vector<std::string> items() {
        std::vector<std::string> out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(root->menu()));
        for (GList* child = children; child; child = child->next) {
            auto* item = GTK_WIDGET(child->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                out.push_back("-");
                continue;
            }
            std::string text;
            if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
                text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
            } else {
                text = gtk_label_get_text(GTK_LABEL(Window::menuItemTextLabel(item)));
            }
            out.push_back(text + (gtk_widget_get_sensitive(item) ? "" : "!"));
        }
        // GTK hands over the list but not the widgets in it, so only the list is freed.
        g_list_free(children);
        return out;
    }
    // Matches the whole string, so one call checks both presence and state: has("分割") fails when
    // the item is greyed, since it is then listed as "分割!".
    bool has(const std::string& entry) {
        const auto list = items();
        return std::find(list.begin(), list.end(), entry) != list.end();
    }
    int pixelOf(int frame) const {
        return static_cast<int>(TestSupport::requirePanel<Component::EditComponent>().view().pixelOfFrame(frame));
    }
    // The vertical middle of the layer's row, counted from the first visible layer. With rows 26
    // pixels high and firstLayer 0, layer 3 gives 3 * 26 + 13 = 91.
    int rowY(int layer) const {
        const auto view = TestSupport::requirePanel<Component::EditComponent>().view();
        return (layer - view.firstLayer) * view.layerHeight + view.layerHeight / 2;
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    Edit::EditService* edit = nullptr;
    std::shared_ptr<Edit::Scene> scene;
    Component::EditLayerObjectControl* area = nullptr;
    std::shared_ptr<Edit::Object> object;
    std::unique_ptr<Window::RootMenu> root;
    std::unique_ptr<Window::BaseMenu> menu;
};

TEST_F(TimelineMenu, OnEmptySpaceTheMenuAddsObjectsAndOffersSelectionOnlyWithCtrl) {
    for (const bool ctrl : {false, true}) {
        TearDown();
        SetUp();
        const auto place = area->openContextPlace(pixelOf(400), rowY(3), ctrl);
        // Layer 3 at frame 400 is empty: the only object is on layer 1 and ends at 199.
        EXPECT_EQ(place.layer, 3);
        EXPECT_EQ(place.frame, 400);
        EXPECT_TRUE(scene->selection.objects.empty());
        area->fillContextMenu(*menu, place);
        const auto list = items();
        // Stops the test on a short list, as the copy below reads nine entries.
        ASSERT_GE(list.size(), 9u);
        const std::vector<std::string> head(list.begin(), list.begin() + 9);
        // The ninth entry is compared with itself: it has to exist, but its text is left open.
        EXPECT_EQ(head, (std::vector<std::string>{"オブジェクトを追加", "フィルタ効果を追加", "-", "貼り付け!",
                                                  "空のフレームを挿入", "-",
                                                  ctrl ? "オブジェクト選択" : "オブジェクト選択!", "-", list[8]}));
    }
}

TEST_F(TimelineMenu, ARightClickOnAnObjectSelectsItAndTheObjectMenuGreysByItsRules) {
    // Frame 125 on the object, away from its midpoint at 150 and out of snapping reach.
    auto place = area->openContextPlace(pixelOf(125), rowY(1), false);
    ASSERT_EQ(place.object, object);
    EXPECT_TRUE(object->selected);
    EXPECT_EQ(place.frame, 125);
    EXPECT_EQ(place.midpoint, -1);
    area->fillContextMenu(*menu, place);
    const auto list = items();
    const std::vector<std::string> head(list.begin(), list.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::string>{"切り取り", "コピー", "貼り付け!", "削除", "複製", "分割", "-",
                                              "左側に詰める", "切り取りして詰める", "切り出し!", "長さを変更", "-"}));
    EXPECT_TRUE(has("中間点を追加"));
    EXPECT_TRUE(has("中間点を削除!"));
    EXPECT_TRUE(has("エイリアスを作成"));

    // A frame range enables the trim; the split needs a target crossing the working frame.
    struct Case {
        int frame;
        bool rangeSet;
        const char* split;
        const char* trim;
    };
    // Frame 170 lies inside the object, so a split leaves two parts; frame 100 is its first frame,
    // with nothing before it to cut off. Only the first case sets a range, so only there is the
    // trim enabled.
    const Case cases[] = {{170, true, "分割", "切り出し"}, {100, false, "分割!", "切り出し!"}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Set after SetUp, which makes a new scene, and before the menu is filled.
        if (c.rangeSet) {
            scene->frameRangeStart = 120;
            scene->frameRangeEnd = 130;
        }
        place = area->openContextPlace(pixelOf(c.frame), rowY(1), false);
        area->fillContextMenu(*menu, place);
        EXPECT_TRUE(has(c.split)) << c.frame;
        EXPECT_TRUE(has(c.trim)) << c.frame;
    }
}

TEST_F(TimelineMenu, TheWorkingFrameFollowsTheCursorWithTheOptionAndAMidpointUnderThePointerCanGo) {
    // The midpoint at frame 150; the option makes split and new midpoints use the cursor.
    scene->cursorFrame = 180;
    edit->config.addSectionSplitByCursorFrame = 1;
    const auto place = area->openContextPlace(pixelOf(150), rowY(1), false);
    EXPECT_EQ(place.workFrame, 180);
    EXPECT_EQ(place.frame, 150);
    // The pointer is on the object's sole midpoint, 150 - 100 = 50. It is reported as 1, so the
    // value is not an index into the midpoints vector; -1 means none.
    EXPECT_EQ(place.midpoint, 1);
    area->fillContextMenu(*menu, place);
    EXPECT_TRUE(has("中間点を削除"));
    EXPECT_TRUE(has("分割"));
    // With Ctrl held no object counts as clicked.
    edit->clearSelection(false);
    const auto held = area->openContextPlace(pixelOf(150), rowY(1), true);
    EXPECT_EQ(held.object, nullptr);
    EXPECT_FALSE(object->selected);
}

class TimelineDrop : public TimelineMenu {
protected:
    void SetUp() override {
        TimelineMenu::SetUp();
        if (IsSkipped()) return;
        // The case loop runs SetUp again on the same fixture, so messages from the previous case
        // would otherwise still be here.
        refusals.clear();
        // Collects the refusal texts for comparison. The hook belongs to the area, which each
        // SetUp looks up anew, so it is set every time.
        area->postRefusal = [this](const std::string& text) { refusals.push_back(text); };
        image = TestSupport::makeImage("timeline_drop.png", 16, 16, "rgba").string();
        unsupported = (temp.path() / "notes.unknownkind").string();
        TestSupport::writeFile(unsupported, "?");
    }
    // A layer past the scene's count holds nothing; the check keeps such an index away from
    // getLayerEntry.
    int objectsOn(int layer) const {
        return layer < scene->getLayerCount() ? static_cast<int>(scene->getLayerEntry(layer).objects.size()) : 0;
    }

    TestSupport::TempDir temp;
    std::vector<std::string> refusals;
    std::string image;
    std::string unsupported;
};

TEST_F(TimelineDrop, DroppedFilesGoToConsecutiveLayersAtOneFrameUntilOneIsRefused) {
    struct Case {
        std::vector<std::string> files;
        int layer;
        bool taken;
        std::vector<int> placedLayers;
        std::vector<std::string> refused;
    };
    // Files placed before a refusal stay, and those after it are not tried. Three files from layer
    // 9998 fill 9998 and 9999, and the third would need 10000. No case touches layer 1, where the
    // fixture's own object is.
    const Case cases[] = {
        {{image, image, image}, 4, true, {4, 5, 6}, {}},
        {{image, image, image}, 9998, false, {9998, 9999}, {"layer index out of range."}},
        {{image, unsupported, image}, 2, false, {2}, {"このファイルには対応していません"}},
        {{image, "", image}, 2, false, {2}, {"このファイルには対応していません"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(area->dropFiles(c.files, c.layer, 30), c.taken);
        for (const int layer : c.placedLayers) {
            ASSERT_EQ(objectsOn(layer), 1) << layer;
            EXPECT_EQ(scene->getLayerEntry(layer).objects.front()->start, 30);
            EXPECT_EQ(std::string(scene->getLayerEntry(layer).objects.front()->effects.front()->name), "画像ファイル");
        }
        // The layer after the last placed one stays empty, so the image behind a refused file did
        // not slip into its place.
        EXPECT_EQ(objectsOn(c.placedLayers.back() + 1), 0);
        EXPECT_EQ(refusals, c.refused);
    }
}

TEST_F(TimelineDrop, AFileNoReaderTakesIsRefusedWhileDraggingWithoutGuideLineOrTip) {
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return area->drawState() != nullptr; }));
    TestSupport::pump(200);
    EXPECT_FALSE(Component::EditLayerObjectControl::acceptsDroppedFile(unsupported));
    EXPECT_FALSE(Component::EditLayerObjectControl::acceptsDroppedFile(""));
    EXPECT_TRUE(Component::EditLayerObjectControl::acceptsDroppedFile(image));
    // No such file is created, and the extension is in capitals: the name alone decides, whatever
    // its case.
    EXPECT_TRUE(Component::EditLayerObjectControl::acceptsDroppedFile("/somewhere/kept.OBJECT"));
    Window::DropRecord record;
    // One refused file turns down the whole drag, even with a good image beside it; dropFiles, by
    // contrast, keeps what it placed before the refusal.
    record.files = {unsupported, image};
    EXPECT_FALSE(area->procDropOver(pixelOf(50), rowY(2), record));
    EXPECT_FALSE(area->overlay().valid());
    EXPECT_FALSE(Window::ToolTips::shown());
    record.files = {image};
    EXPECT_TRUE(area->procDropOver(pixelOf(50), rowY(2), record));
    EXPECT_TRUE(area->overlay().valid());
    EXPECT_TRUE(Window::ToolTips::shown());
    // Leaving has to remove both the guide line and the tip that the accepted drag put up.
    area->procDropLeave();
    EXPECT_FALSE(area->overlay().valid());
    EXPECT_FALSE(Window::ToolTips::shown());
}

TEST_F(TimelineMenu, TheHoverTipNamesTheFirstEffectAndItsDisplayNameWhenThatDiffers) {
    const std::string display = object->effects.front()->getDisplayName();
    // The effect's name stands alone when both names agree; a display name of "A" would give "図形 :
    // A".
    const std::string expected = display == "図形" ? "図形" : "図形 : " + display;
    EXPECT_EQ(Component::EditLayerObjectControl::objectTipText(*object), expected);
}

} // namespace
