// The pick menus' entries as GTK menu items: label folders, hidden entries, the marked current
// choice and the pick each item runs.
#include "ui/dialogs/pick_menus.h"

#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "effect/palette_manager.h"
#include "foundation/event_service.h"
#include "media/font_manager.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectMedia;
using Effect::EffectRole;

// An entry reduced to a name, a folder and a hidden flag. The two methods that would create or add
// something are empty, because these tests look only at the menu and at which entry is picked.
class PickEntry : public Effect::EffectMenuDefine {
public:
    PickEntry(const std::string& name, const std::string& folder, int hidden = 0)
        : EffectMenuDefine("PickTest", name, 0, folder, true), name_(name) {
        hide = hidden;
    }
    std::string getName() const override { return name_; }
    EffectRole getRole() override { return EffectRole::Input; }
    EffectMedia getMediaKind() override { return EffectMedia::Video; }
    EffectMedia getMenuKind() override { return EffectMedia::Any; }
    void createObject(int, int) override {}
    void addToObject(Edit::EditCommand&, Effect::EffectBase*, bool) override {}
    // Matches by name, which is how a test marks an entry as current: it passes an effect of the
    // same name. The null check comes first because the comparison with a std::string needs a real
    // C string.
    bool isDefineOf(const Effect::EffectBase& effect) override { return effect.name && name_ == effect.name; }

private:
    std::string name_;
};

class PickedEffect : public Effect::EffectBase {
public:
    explicit PickedEffect(const char* effectName) { name = effectName; }
};

// Reads the item's own GTK label first. An item without one, or with an empty one, is asked for
// the text label that the window code placed inside it, and an item with neither gives an empty
// string.
std::string itemText(GtkWidget* item) {
    if (const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item)); label && *label) return label;
    GtkWidget* label = Window::menuItemTextLabel(item);
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// The menu as text: "name" per item, "*" after a checked one, "(r)" after one with the radio look,
// and "[folder: items]" for a folder.
std::string describe(GtkWidget* menu) {
    // Works through the children in menu order and calls itself for each submenu, so nested
    // folders come out as nested brackets. An empty menu gives an empty string.
    std::string out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* item = GTK_WIDGET(child->data);
        if (!out.empty()) out += " ";
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        std::string text = itemText(item);
        // The two marks are independent: an unchecked item with the radio look gives "b(r)", a
        // checked one "b*(r)", and an item that is no check item gives its bare name.
        if (GTK_IS_CHECK_MENU_ITEM(item)) {
            if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) text += "*";
            if (gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item))) text += "(r)";
        }
        out += sub ? "[" + text + ": " + describe(sub) + "]" : text;
    }
    // GTK hands over a new list whose widgets still belong to the menu, so the list alone is
    // freed.
    g_list_free(children);
    return out;
}

class PickMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves this SetUp early with root and menu still null. TearDown therefore tests
        // root before it uses it, and a derived SetUp has to ask IsSkipped itself.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        root = std::make_unique<Window::RootMenu>(gtk_menu_new());
        // A new GTK menu starts with a floating reference. Sinking it gives the fixture a
        // reference of its own, which TearDown drops.
        g_object_ref_sink(root->menu());
        menu = std::make_unique<Window::BaseMenu>(*root);
    }
    void TearDown() override {
        // The order matters: the base menu was built on the root, so it goes first, and the widget
        // is reached through the root, so its reference is dropped before the root is reset.
        menu.reset();
        if (root) g_object_unref(root->menu());
        root.reset();
    }
    // Builds the list from the range so that each pointer converts to the list's element type. The
    // entries stay shared with the test's vector.
    Menu::EntryList entries(const std::vector<std::shared_ptr<PickEntry>>& list) {
        return Menu::EntryList(list.begin(), list.end());
    }

    std::unique_ptr<Window::RootMenu> root;
    std::unique_ptr<Window::BaseMenu> menu;
    std::vector<std::string> picked;
    // Notes the names in the order the commands run, so a test can check both which entry was
    // picked and when.
    Menu::EntryPick pick = [this](const std::shared_ptr<Effect::EffectMenuDefine>& entry) {
        picked.push_back(entry->getName());
    };
};

TEST_F(PickMenus, FoldersStandWhereTheirFirstEntryIsAndHiddenEntriesNeverShow) {
    struct Case {
        std::vector<std::shared_ptr<PickEntry>> list;
        const char* expected;
    };
    const auto entry = [](const char* name, const char* folder, int hidden = 0) {
        return std::make_shared<PickEntry>(name, folder, hidden);
    };
    // In the first case folder A opens at "a", ahead of "b", and "c" joins it there although it
    // comes later. In the third, folder B holds nothing but a hidden entry, so the folder itself
    // is left out too.
    const Case cases[] = {
        {{entry("a", "A"), entry("b", ""), entry("c", "A")}, "[A: a c] b"},
        {{entry("a", ""), entry("b", "B"), entry("c", "C"), entry("d", "B")}, "a [B: b d] [C: c]"},
        {{entry("a", "", 1), entry("b", "B", 1), entry("c", "")}, "c"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Each case needs an empty menu, so the fixture's steps are run by hand. The loop ends
        // after a SetUp, which leaves the framework's own TearDown a complete fixture to take
        // down.
        TearDown();
        SetUp();
        Menu::fillEntryMenu(*menu, entries(c.list), pick, nullptr);
        EXPECT_EQ(describe(root->menu()), c.expected);
    }
}

TEST_F(PickMenus, TheCurrentChoiceAndItsFolderAreMarkedButAHiddenOneIsNot) {
    const PickedEffect current("b");
    Menu::fillEntryMenu(*menu,
                        entries({std::make_shared<PickEntry>("a", "F"), std::make_shared<PickEntry>("b", "F"),
                                 std::make_shared<PickEntry>("c", "")}),
                        pick, &current);
    // "b" is the current choice, so it and its folder F get the check and the radio look. "a" and
    // "c" stay without either.
    EXPECT_EQ(describe(root->menu()), "[F*(r): a b*(r)] c");
    TearDown();

    SetUp();
    // The same current effect, but now its entry is hidden: it is left out, and the mark does not
    // move to "a".
    Menu::fillEntryMenu(*menu, entries({std::make_shared<PickEntry>("a", ""), std::make_shared<PickEntry>("b", "", 1)}),
                        pick, &current);
    EXPECT_EQ(describe(root->menu()), "a");
}

// "b" lies in a folder and still has the second id, so the folder takes no id of its own.
TEST_F(PickMenus, AnItemRunsThePickWithItsOwnEntry) {
    Menu::fillEntryMenu(*menu, entries({std::make_shared<PickEntry>("a", ""), std::make_shared<PickEntry>("b", "F")}),
                        pick, nullptr);
    // Ids are handed out in insertion order from the root's first id.
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId + 1));
    // Run in the reverse order of insertion, so the result "b", "a" shows that each id leads to
    // its own entry.
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId));
    EXPECT_EQ(picked, (std::vector<std::string>{"b", "a"}));
}

TEST(PickMenuMedia, EntriesFitTheWantedMediaByTheCompatibilityRule) {
    struct Case {
        EffectMedia entry;
        EffectMedia wanted;
        bool fits;
    };
    // VideoAudio and Video fit each other in both directions, and Audio fits VideoAudio. Camera
    // fits itself and Any, but is kept apart from Video and VideoAudio.
    const Case cases[] = {
        {EffectMedia::Video, EffectMedia::Any, true},        {EffectMedia::Video, EffectMedia::Video, true},
        {EffectMedia::Video, EffectMedia::VideoAudio, true}, {EffectMedia::Audio, EffectMedia::VideoAudio, true},
        {EffectMedia::VideoAudio, EffectMedia::Video, true}, {EffectMedia::VideoAudio, EffectMedia::Camera, false},
        {EffectMedia::Camera, EffectMedia::Video, false},    {EffectMedia::Camera, EffectMedia::Camera, true},
        {EffectMedia::Video, EffectMedia::Audio, false},     {EffectMedia::Camera, EffectMedia::Any, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Menu::passesMediaKind(c.entry, c.wanted), c.fits)
            << static_cast<int>(c.entry) << " " << static_cast<int>(c.wanted);
}

// The registry's own lists: effects of every role with labels and media, movements, presets,
// preset colours, and fonts.
class StandInMovement : public Effect::MovementBase {
public:
    // A movement registered with isListed false can still be found by name but stays out of the
    // movement menu, as the movement test shows with 再生範囲.
    StandInMovement(const char* key, int points, bool isListed = true) {
        name = key;
        pointCount = points;
        listed = isListed;
    }
};

// An effect whose role, media, menu kind and label come from the constructor, so one class can
// fill the whole registry table.
class LabelledEffect : public Effect::EffectBase {
public:
    LabelledEffect(const char* key, EffectRole effectRole, EffectMedia effectMedia, EffectMedia effectMenuKind,
                   const char* folder) {
        name = key;
        role = effectRole;
        media = effectMedia;
        menuKind = effectMenuKind;
        label = folder;
    }
    // A new instance takes over the five descriptive values but not the state of the item, which
    // starts from its defaults.
    std::shared_ptr<Effect::EffectBase> createInstance() override {
        return std::make_shared<LabelledEffect>(name, role, media, menuKind, label);
    }
    // Built with the effect's own item list. The movement test sets movements on this item and
    // builds the menu for it.
    Effect::EffectItemNumber amount{&items, "量", 0, 0, 100, 1};
};

void registerLabelledEffects(Effect::EffectService& service) {
    struct Entry {
        const char* name;
        EffectRole role;
        EffectMedia media;
        EffectMedia menuKind;
        const char* label;
    };
    // The filters labelled ぼかし differ in one respect each: one is audio, one serves both media,
    // and one is hidden after registration. 色調補正 has a different label, and グループ制御 is a control
    // without the replaceable menu kind, so each row tests one reason to be listed or left out.
    static const Entry entries[] = {
        {"ぼかし", EffectRole::Filter, EffectMedia::Video, EffectMedia::Video, "ぼかし"},
        {"色調補正", EffectRole::Filter, EffectMedia::Video, EffectMedia::Video, "色"},
        {"境界ぼかし", EffectRole::Filter, EffectMedia::Video, EffectMedia::Video, "ぼかし"},
        {"音声ぼかし", EffectRole::Filter, EffectMedia::Audio, EffectMedia::Audio, "ぼかし"},
        {"隠しぼかし", EffectRole::Filter, EffectMedia::Video, EffectMedia::Video, "ぼかし"},
        {"両用ぼかし", EffectRole::Filter, EffectMedia::VideoAudio, EffectMedia::VideoAudio, "ぼかし"},
        {"画像", EffectRole::Input, EffectMedia::Video, EffectMedia::Video, ""},
        {"図形", EffectRole::Input, EffectMedia::Video, EffectMedia::Video, ""},
        {"音声", EffectRole::Input, EffectMedia::Audio, EffectMedia::Audio, ""},
        {"シーンチェンジ", EffectRole::Control, EffectMedia::Video, EffectMedia::ReplaceableControl, ""},
        {"時間制御", EffectRole::Control, EffectMedia::Video, EffectMedia::ReplaceableControl, ""},
        {"グループ制御", EffectRole::Control, EffectMedia::Video, EffectMedia::Video, ""},
    };
    for (const Entry& e : entries) service.registerEffect<LabelledEffect>(e.name, e.role, e.media, e.menuKind, e.label);
}

class RegistryMenus : public PickMenus {
protected:
    void SetUp() override {
        PickMenus::SetUp();
        // The skip in the base ends only the base's SetUp. Without this check the registry would
        // be acquired although there is no menu to fill.
        if (IsSkipped()) return;
        Effect::EffectService::Phases phases;
        phases.builtinMovements = [](Effect::EffectService& service) {
            service.registerMovement<StandInMovement>("移動無し", 1);
            service.registerMovement<StandInMovement>("直線移動", -1);
            service.registerMovement<StandInMovement>("瞬間移動", -1);
            service.registerMovement<StandInMovement>("再生範囲", 2, false);
            service.registerMovement<StandInMovement>("直線移動(時間制御)", -1, false);
        };
        phases.firstEffects = registerLabelledEffects;
        registry = &Effect::EffectService::acquire(phases);
        // The flag sits on the registry's definition, not on the menu, so it holds for each menu
        // that renew builds afterwards.
        registry->findEffect("隠しぼかし").hide = 1;
        edit = std::make_unique<Edit::EditService>(&events, &undo);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the edit service, then the registry, then the
        // menu.
        edit.reset();
        // A skipped test has not acquired the registry, so there is nothing to release; the null
        // pointer tells the two apart.
        if (registry) Effect::EffectService::release();
        registry = nullptr;
        PickMenus::TearDown();
    }
    // The menu of a fresh root each time.
    void renew() {
        // The base versions are named on purpose. The plain calls would run this class's overrides
        // and release the registry and the edit service that the test is still using.
        PickMenus::TearDown();
        PickMenus::SetUp();
    }

    // The edit service receives pointers to the event and undo services, so both are declared
    // before it and outlive it.
    Event::EventService events;
    Undo::UndoService undo;
    Effect::EffectService* registry = nullptr;
    std::unique_ptr<Edit::EditService> edit;
};

TEST_F(RegistryMenus, ASwitchOffersTheSiblingsOfTheRoleMediaAndLabelWithTheCurrentChecked) {
    struct Case {
        const char* current;
        EffectRole role;
        const char* expected;
    };
    // The registry sorts equal orders in no set order; these all differ by registration.
    const Case cases[] = {
        // Audio siblings do not fit a video filter, the hidden one never shows, other labels stay out.
        {"ぼかし", EffectRole::Filter, "ぼかし*(r) 境界ぼかし(r) 両用ぼかし(r)"},
        {"色調補正", EffectRole::Filter, "色調補正*(r)"},
        {"図形", EffectRole::Input, "画像(r) 図形*(r)"},
        // Only the controls that may replace a scene change or time control.
        {"時間制御", EffectRole::Control, "シーンチェンジ(r) 時間制御*(r)"},
        {"グループ制御", EffectRole::Control, "シーンチェンジ(r) 時間制御(r)"},
        // A hidden current effect: its siblings unchecked.
        {"隠しぼかし", EffectRole::Filter, "ぼかし(r) 境界ぼかし(r) 両用ぼかし(r)"},
    };
    for (const Case& c : cases) {
        renew();
        // The menu is built from a created effect rather than its name. For グループ制御 the list holds
        // the two replaceable controls but not the effect itself, so nothing is checked.
        const auto current = registry->createEffect(c.current);
        ASSERT_TRUE(current) << c.current;
        Menu::buildEffectSwitchMenu(*menu, *registry, *edit, nullptr, *current, c.role);
        // Here each sibling has the radio look, checked or not, unlike the entry menu above, where
        // the current choice alone gets it.
        EXPECT_EQ(describe(root->menu()), c.expected) << c.current;
    }
}

TEST_F(RegistryMenus, ASwitchForAnEffectTheRegistryDoesNotKnowBuildsNoMenu) {
    PickedEffect unknown("消えた効果");
    EXPECT_ANY_THROW(Menu::buildEffectSwitchMenu(*menu, *registry, *edit, nullptr, unknown, EffectRole::Filter));
    // The throw comes before the first item is added, so the caller's menu is still empty.
    EXPECT_EQ(describe(root->menu()), "");
}

TEST_F(RegistryMenus, TheMovementMenuChecksTheItemsOwnMovementByIdentity) {
    // A label turns into a folder in the menu, so this also tests that the folder is marked along
    // with its movement.
    registry->findMovement("瞬間移動").label = "特殊";
    const auto effect = registry->createEffect("ぼかし");
    // The cast holds because ぼかし was registered as a LabelledEffect. The reference points into the
    // effect, which stays alive through all the cases.
    auto& item = static_cast<LabelledEffect&>(*effect).amount;
    struct Case {
        const char* movement;
        const char* expected;
    };
    const Case cases[] = {
        {"移動無し", "移動無し*(r) 直線移動 [特殊: 瞬間移動]"},
        {"瞬間移動", "移動無し 直線移動 [特殊*(r): 瞬間移動*(r)]"},
        // A movement the list does not hold checks nothing.
        {"再生範囲", "移動無し 直線移動 [特殊: 瞬間移動]"},
    };
    for (const Case& c : cases) {
        renew();
        // The item is given the registry's own movement object, the same one the menu compares
        // with. The pointer is borrowed; the definition keeps the object.
        item.useMovement(registry->findMovement(c.movement).movement.get());
        Menu::buildMovementMenu(*menu, *registry, *edit, nullptr, item);
        EXPECT_EQ(describe(root->menu()), c.expected) << c.movement;
    }
}

TEST_F(RegistryMenus, PresetAndColourItemsHandTheirDefinitionToTheCaller) {
    registry->movementParamsManager.movementParamsMap.try_emplace("ゆっくり", "ゆっくり", std::vector<double>{1, 2}, 1);
    // This preset is added second but has 0 as its last argument against 1 for ゆっくり, and the menu
    // lists it first.
    registry->movementParamsManager.movementParamsMap.try_emplace("速く", "速く", std::vector<double>{3}, 0);
    registry->movementParamsManager.movementParamsMap.at("ゆっくり").label = "遅い";
    std::vector<double> taken;
    Menu::buildMovementParamsMenu(*menu, *registry,
                                  [&](const Effect::MovementParamsDefine& preset) { taken = preset.values; });
    EXPECT_EQ(describe(root->menu()), "速く [遅い: ゆっくり]");
    // The second id is ゆっくり inside its folder, so its values {1, 2} are expected and not the {3}
    // of 速く.
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId + 1));
    EXPECT_EQ(taken, (std::vector<double>{1, 2}));

    // A fresh root counts its ids from the first one again, so the colour menu does not carry on
    // from the presets.
    renew();
    Effect::Palette::Entry red{{1, 0, 0, 1}, "赤"};
    Effect::Palette::Entry blue{{0, 0, 1, 1}, "青"};
    registry->paletteManager.presetColorMap.try_emplace("赤", red, 0);
    registry->paletteManager.presetColorMap.try_emplace("青", blue, 1);
    registry->paletteManager.presetColorMap.at("赤").hide = 1;
    std::string chosen;
    Menu::buildPresetColorMenu(*menu, *registry,
                               [&](const Effect::PresetColorDefine& colour) { chosen = colour.name; });
    EXPECT_EQ(describe(root->menu()), "青");
    // The hidden 赤 uses up no id, so the first id belongs to 青.
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId));
    EXPECT_EQ(chosen, "青");
}

TEST_F(PickMenus, TheFontMenuChecksOnlyTheExactName) {
    Media::FontManager fonts;
    std::vector<Media::FontFace> faces(2);
    faces[0].families = {{"en", "Sample Sans"}};
    faces[1].families = {{"en", "Sample Serif"}};
    // Two faces with different family names become two menu entries, listed under those names.
    fonts.registerFont(faces, "en");
    struct Case {
        const char* current;
        const char* expected;
    };
    // The second case differs from the font's name in letter case alone and marks nothing, and
    // neither does an empty name.
    const Case cases[] = {
        {"Sample Serif", "Sample Sans Sample Serif*(r)"},
        {"sample serif", "Sample Sans Sample Serif"},
        {"", "Sample Sans Sample Serif"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The item's callback writes to this local by reference, so the command has to run within
        // the same pass of the loop.
        std::string chosen;
        Menu::buildFontMenu(
            *menu, fonts, [&](const Media::FontDefine& font) { chosen = font.name; }, c.current);
        EXPECT_EQ(describe(root->menu()), c.expected) << c.current;
        // The first id is Sample Sans in each case: the current font changes the mark, not the
        // order or the ids.
        EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId));
        EXPECT_EQ(chosen, "Sample Sans");
    }
}

} // namespace
