// The list, font, file, mask, scene and select-button rows over a real edit service: what each
// shows, that every choice is one undo step, and that values a list lacks are shown as nothing and
// kept instead of failing.
#include "model/mask_scene_source.h"
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_item_value_controls.h"

#include <gtest/gtest.h>

// Named, so that its file-local names never meet a neighbour's in a unity batch.
namespace ListControlsTest {
namespace {

using SettingTest::SettingPanel;

// Finds the first item of type T in the effect, or null. Callers assert on the result before using
// it.
template <typename T>
T* listItemOf(Effect::EffectBase& effect) {
    for (auto* item : effect.items)
        if (auto* typed = dynamic_cast<T*>(item)) return typed;
    return nullptr;
}

// Two entries with values 1 and 2, so that -1, 7 and 9 are all unlisted. Items keep only a pointer
// to their list, so the caller must hold the returned copy for as long as the item is used.
System::ChoiceList listShapes() {
    System::ChoiceList list;
    list.add(1, "円");
    list.add(2, "四角形");
    return list;
}

TEST_F(SettingPanel, ListRowsShowTheFileNameTheLabelOrTheScene) {
    show(place(0, 0, 99, {"図形"}));
    auto& effect = block(0).main;
    edit->project.getScene(2)->name = "背景";
    // A scene that exists but has no name: the mask row shows nothing for it, while the scene row
    // further down falls back to its display name.
    edit->project.getScene(3)->name = "";
    const auto shapes = listShapes();
    Effect::ItemList items;

    Effect::EffectItemComboFile combo{&items, Effect::ItemType::FigureSource, "形"};
    combo.list = &shapes;
    Component::EffectItemComboFileControl comboRow(block(0), &effect, combo);
    struct ComboCase {
        int key;
        std::string path;
        std::string shown;
    };
    // Key -1 means a file, shown by the last part of its path, with or without folders before it.
    // Any other key is looked up in the list, and 7, which is not there, gives an empty caption.
    for (const auto& c : std::vector<ComboCase>{
             {-1, "/a/b/星.svg", "星.svg"}, {-1, "星.svg", "星.svg"}, {2, "", "四角形"}, {7, "", ""}}) {
        // The cases write the item directly and then refresh the row, so this covers display
        // alone; no edit or undo step is involved.
        combo.key = c.key;
        combo.path = c.path;
        comboRow.refreshValue();
        EXPECT_EQ(comboRow.valueWidget->caption, c.shown) << c.key << " " << c.path;
    }

    Effect::EffectItemMaskSelect mask{&items, "マスクの種類"};
    mask.figures = &shapes;
    Component::EffectItemMaskSelectControl maskRow(block(0), &effect, mask);
    struct MaskCase {
        int figure;
        int scene;
        std::string path;
        std::string shown;
    };
    // The file's name shows only when figure and scene are both -1. Figure 2 gives its label,
    // figure 9 is unlisted and gives nothing, and scene 2 gives the scene's name.
    for (const auto& c : std::vector<MaskCase>{{-1, -1, "/m/形.png", "形.png"},
                                               {2, -1, "", "四角形"},
                                               {9, -1, "", ""},
                                               {-1, 2, "", "背景"},
                                               {-1, 3, "", ""}}) {
        mask.figure = c.figure;
        mask.scene = c.scene;
        mask.path = c.path;
        maskRow.refreshValue();
        EXPECT_EQ(maskRow.valueWidget->caption, c.shown) << c.figure << " " << c.scene << " " << c.path;
    }

    Effect::EffectItemFile file{&items, Effect::ItemType::File, "参照ファイル"};
    Component::EffectItemFileControl fileRow(block(0), &effect, file);
    struct FileCase {
        const char* emptyText;
        std::string path;
        std::string shown;
    };
    // An empty path shows the item's own emptyText, or the general wording when that is null. Once
    // a path is set, emptyText no longer matters.
    for (const auto& c :
         std::vector<FileCase>{{nullptr, "", "未選択"}, {"なし", "", "なし"}, {"なし", "/v/clip.mp4", "clip.mp4"}}) {
        file.emptyText = c.emptyText;
        file.path = c.path;
        fileRow.refreshValue();
        EXPECT_EQ(fileRow.value->text, c.shown) << c.path;
    }

    Effect::EffectItemScene scene{&items, Effect::ItemType::Scene, "シーン"};
    Component::EffectItemSceneControl sceneRow(block(0), &effect, scene);
    // Number 0 stands for no scene chosen and gets the same wording as an empty file.
    for (const auto& [number, shown] :
         std::vector<std::pair<int, std::string>>{{0, "未選択"}, {2, "背景"}, {3, Edit::sceneDisplayName(3)}}) {
        scene.value = number;
        sceneRow.refreshValue();
        EXPECT_EQ(sceneRow.value->text, shown) << number;
    }
}

TEST_F(SettingPanel, AListChoiceIsOneStepAndAValueTheListLacksShowsNothingAndIsKept) {
    auto object = show(place(0, 0, 99, {"図形"}));
    std::shared_ptr<Effect::EffectBase>* owner = nullptr;
    Effect::EffectItemSelect* blend = nullptr;
    // Takes the first select item in the chain; the check on blend stops later effects from
    // replacing it. The owner is the matching entry in the object's effect list, which the row
    // needs alongside the item.
    for (auto& effect : object->effects)
        if (auto* found = listItemOf<Effect::EffectItemSelect>(*effect); found && !blend) {
            blend = found;
            owner = &effect;
        }
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(blend->list, nullptr);
    ASSERT_GE(blend->list->labels.size(), 2u);
    const int first = blend->list->firstValue();
    const int second = std::next(blend->list->labels.begin())->first;
    Component::EffectItemSelectControl row(block(0), owner, *blend);

    // Written past the row, as if a project had been loaded with a value that the list no longer
    // has. Refreshing must neither throw nor replace it with a listed one.
    blend->value = 12345;
    EXPECT_NO_THROW(row.refreshValue());
    EXPECT_EQ(row.valueWidget->caption, "");
    EXPECT_EQ(blend->value, 12345) << "shown, not written";

    // Counted after the direct write above, which made no step.
    const auto steps0 = steps();
    row.select(second);
    EXPECT_EQ(blend->value, second);
    EXPECT_EQ(row.valueWidget->caption, *blend->list->labels.at(second));
    row.select(-77); // unlisted: the list's first value
    EXPECT_EQ(blend->value, first);
    // The unlisted choice counts as well: it changed the value from the second entry to the first,
    // so one undo leads back to the second.
    EXPECT_EQ(steps(), steps0 + 2);
    undo->undo();
    EXPECT_EQ(blend->value, second);
}

TEST_F(SettingPanel, AFontTheItemsListLacksIsNeitherMarkedNorWritten) {
    show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    Effect::EffectItemFontSelect font{&items, "フォント"};
    System::ChoiceList fonts;
    fonts.add(0, "Alpha Sans");
    fonts.add(1, "Beta Serif");
    font.list = &fonts;
    // Only values 0 and 1 are listed, so 5 has no name and both the current font and the caption
    // are empty.
    font.value = 5; // a font uninstalled since
    Component::EffectItemFontSelectControl row(block(0), &block(0).main, font);
    EXPECT_EQ(row.currentFontName(), "");
    EXPECT_EQ(row.valueWidget->caption, "");

    // Fonts are chosen by name, and a name missing from the item's list changes nothing. This
    // differs from the select row, where an unlisted value falls back to the first entry.
    row.chooseFont("Gamma Mono");
    EXPECT_EQ(font.value, 5);
    EXPECT_EQ(row.valueWidget->caption, "");
    row.chooseFont("Beta Serif");
    EXPECT_EQ(font.value, 1);
    EXPECT_EQ(row.currentFontName(), "Beta Serif");
    EXPECT_EQ(row.valueWidget->caption, "Beta Serif");
}

TEST_F(SettingPanel, AComboEntryClearsTheChosenFileAndEachChoiceIsOneStep) {
    auto object = show(place(0, 0, 99, {"図形"}));
    // The item is taken from the object's first effect, not made locally, so that edits and undo
    // run through a real effect.
    auto* figure = listItemOf<Effect::EffectItemComboFile>(*object->effects.front());
    ASSERT_NE(figure, nullptr);
    System::ChoiceList shapes = listShapes();
    // Swaps in a list with known entries, so that the value 2 and its label are certain.
    figure->list = &shapes;
    Component::EffectItemComboFileControl row(block(0), &object->effects.front(), *figure);
    // The figure source keeps only a file it can draw.
    data.write("星.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' "
                         "height='8'/></svg>");
    const std::string star = data.file("星.svg");
    const auto steps0 = steps();
    // Choosing a file sets the path and turns the key to -1 together; choosing an entry sets the
    // key and empties the path. The row can therefore never show both.
    row.updateFile(star);
    EXPECT_EQ(figure->key, -1);
    EXPECT_EQ(figure->path, star);
    EXPECT_EQ(row.valueWidget->caption, "星.svg");
    // An empty path leaves the chosen file in place and adds no step, so the three calls here come
    // to two steps.
    row.updateFile(""); // nothing changed
    EXPECT_EQ(figure->path, star);
    row.select(2);
    EXPECT_EQ(figure->key, 2);
    EXPECT_EQ(figure->path, "");
    EXPECT_EQ(row.valueWidget->caption, "四角形");
    EXPECT_EQ(steps(), steps0 + 2) << "one step per change";
    // One undo brings back key and path together, because both were changed in the same step.
    undo->undo();
    EXPECT_EQ(figure->key, -1);
    EXPECT_EQ(figure->path, star);
}

TEST_F(SettingPanel, AFileRowClearsOnACancelledDialogOnlyWhenTheItemAsksForIt) {
    show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    Effect::EffectItemFile file{&items, Effect::ItemType::File, "参照ファイル"};
    file.path = "/a/b.png";
    Component::EffectItemFileControl row(block(0), &block(0).main, file);
    std::string offered;
    // Replaces the file dialog. The path goes in as the starting point and comes out as the
    // choice, and returning false means the user cancelled.
    panel->seams.openFile = [&](std::string& path, const System::FileFilter&) {
        offered = path;
        return false;
    };
    // The first cancel happens with clearOnCancel unset, so the path stays. The second, with the
    // flag set, empties it and the row returns to its wording for no file.
    row.chooseFile();
    EXPECT_EQ(offered, "/a/b.png") << "the dialog starts at the item's path";
    EXPECT_EQ(file.path, "/a/b.png");
    file.clearOnCancel = true;
    row.chooseFile();
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(row.value->text, "未選択");
    panel->seams.openFile = [](std::string& path, const System::FileFilter&) {
        path = "/c/d.wav";
        return true;
    };
    row.chooseFile();
    EXPECT_EQ(file.path, "/c/d.wav");
    EXPECT_EQ(row.value->text, "d.wav");
}

TEST_F(SettingPanel, AMaskSceneShowsItsLinkedItemAndAFigureHidesItEachRebuildingTheBlocks) {
    auto object = show(place(0, 0, 99, {"図形", "マスク"}));
    edit->project.getScene(2)->name = "背景";
    // The source is global and its lambda captures this fixture, so it must be cleared before the
    // test ends, as the last line does. It is set before rebuildBlocks() so that the blocks are
    // built with it in place.
    Effect::setMaskSceneSource(Edit::makeMaskSceneSource([this] { return &edit->project; }));
    panel->rebuildBlocks();
    auto& maskEffect = object->effects.back();
    auto* mask = listItemOf<Effect::EffectItemMaskSelect>(*maskEffect);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->fitScene, nullptr);
    // Searches the current blocks on every call. A choice can rebuild them and destroy the old
    // row, so a pointer kept across selectScene() or select() could dangle. Null means that no
    // block has a row for the mask.
    const auto row = [&] {
        for (const auto& shown : panel->blocks)
            if (auto* found = dynamic_cast<Component::EffectItemMaskSelectControl*>(shown->findItemControl(mask)))
                return found;
        return static_cast<Component::EffectItemMaskSelectControl*>(nullptr);
    };
    // The linked check has its row only in blocks built while it is visible.
    const auto linkedRow = [&] {
        for (const auto& shown : panel->blocks)
            if (shown->findItemControl(mask->fitScene)) return true;
        return false;
    };
    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(mask->fitScene->visible) << "hidden while no scene is chosen";
    EXPECT_FALSE(linkedRow());

    const auto steps0 = steps();
    // Choosing a scene makes the linked check visible, and that change of visibility is what calls
    // for new blocks.
    row()->selectScene(2);
    EXPECT_EQ(mask->scene, 2);
    EXPECT_TRUE(mask->fitScene->visible);
    EXPECT_TRUE(linkedRow()) << "the blocks are rebuilt";
    EXPECT_EQ(row()->valueWidget->caption, "背景");

    // A figure and a scene exclude each other: choosing figure 2 sets the scene back to -1, which
    // hides the linked check and rebuilds the blocks a second time.
    row()->select(2);
    EXPECT_EQ(mask->figure, 2);
    EXPECT_EQ(mask->scene, -1);
    EXPECT_FALSE(mask->fitScene->visible);
    EXPECT_FALSE(linkedRow());
    // Kept only to compare addresses. Going from figure 2 to figure 1 leaves the linked check
    // hidden, so the same row must still be there.
    auto* kept = row();
    row()->select(1); // no change of the linked item: the row stays
    EXPECT_EQ(row(), kept);
    // One step for the scene and one for each figure; rebuilding the blocks adds none.
    EXPECT_EQ(steps(), steps0 + 3);
    Effect::setMaskSceneSource({});
}

TEST_F(SettingPanel, ScenesOfferedLeaveOutTheRootAndTheShownScene) {
    show(place(0, 0, 99, {"図形"}));
    EXPECT_TRUE(Component::choosableScenes(*edit).empty()) << "only the root, which is shown";
    // Asking for a scene creates it, and 4 comes before 2 on purpose: the offered order follows
    // creation, not the scene numbers.
    edit->project.getScene(4);
    edit->project.getScene(2);
    std::vector<int> numbers;
    for (const auto& scene : Component::choosableScenes(*edit)) numbers.push_back(scene->number);
    EXPECT_EQ(numbers, (std::vector<int>{4, 2})) << "display order";
    // With scene 4 shown, it drops out of the choice. The root stays out too, although it is no
    // longer the shown scene, so only 2 is left.
    edit->setCurrentScene(4);
    numbers.clear();
    for (const auto& scene : Component::choosableScenes(*edit)) numbers.push_back(scene->number);
    EXPECT_EQ(numbers, (std::vector<int>{2}));
}

TEST_F(SettingPanel, SelectButtonsShareALineAndOnlyTheFirstKeepsTheLeftMargin) {
    show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    System::ChoiceList sides;
    sides.add(0, "左");
    sides.add(1, "右");
    // The last two numbers are the button's start and end as fractions of the line, so the two
    // halves meet at 0.5. Each item begins with its own value, 0 and 1, from the same list, which
    // must outlive both.
    Effect::EffectItemSelectButton left{&items, "左寄せ", 0, sides, 0.0f, 0.5f};
    Effect::EffectItemSelectButton right{&items, "右寄せ", 1, sides, 0.5f, 1.0f};
    Component::EffectItemSelectButtonControl first(block(0), &block(0).main, left);
    Component::EffectItemSelectButtonControl second(block(0), &block(0).main, right);
    EXPECT_FLOAT_EQ(first.layoutEnd, 0.5f);
    EXPECT_FLOAT_EQ(second.layoutStart, 0.5f);
    // The row that starts at 0 leaves room for the margin; the one starting at 0.5 continues the
    // same line and begins at its own left edge.
    EXPECT_EQ(first.inner->placement.x, first.marginWidth);
    EXPECT_EQ(second.inner->placement.x, 0);
    EXPECT_EQ(first.button->caption, "左");

    first.select(1);
    EXPECT_EQ(left.value, 1);
    EXPECT_EQ(first.button->caption, "右");
    // Value 9 is not listed, so the item goes to the first entry, 0, and the caption follows from
    // the value actually stored.
    first.select(9); // unlisted: the list's first value
    EXPECT_EQ(left.value, 0);
    EXPECT_EQ(first.button->caption, "左");
}

} // namespace
} // namespace ListControlsTest
