// The pick menus' entries as GTK menu items: label folders, hidden entries, the marked current
// choice and the pick each item runs.
#include "ui/dialogs/pick_menus.h"

#include "effect/effect_base.h"
#include "effect/effect_menu_define.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectMedia;
using Effect::EffectRole;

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
    bool isDefineOf(const Effect::EffectBase& effect) override { return effect.name && name_ == effect.name; }

private:
    std::string name_;
};

class PickedEffect : public Effect::EffectBase {
public:
    explicit PickedEffect(const char* effectName) { name = effectName; }
};

std::string itemText(GtkWidget* item) {
    if (const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item)); label && *label) return label;
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(item));
    GList* parts = GTK_IS_CONTAINER(box) ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
    std::string text = parts && GTK_IS_LABEL(parts->data) ? gtk_label_get_text(GTK_LABEL(parts->data)) : "";
    g_list_free(parts);
    return text;
}

// The menu as text: "name" per item, "*" after a checked one, "(r)" after one with the radio look,
// and "[folder: items]" for a folder.
std::string describe(GtkWidget* menu) {
    std::string out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* item = GTK_WIDGET(child->data);
        if (!out.empty()) out += " ";
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        std::string text = itemText(item);
        if (GTK_IS_CHECK_MENU_ITEM(item)) {
            if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) text += "*";
            if (gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item))) text += "(r)";
        }
        out += sub ? "[" + text + ": " + describe(sub) + "]" : text;
    }
    g_list_free(children);
    return out;
}

class PickMenus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        root = std::make_unique<Window::RootMenu>(gtk_menu_new());
        g_object_ref_sink(root->menu());
        menu = std::make_unique<Window::BaseMenu>(*root);
    }
    void TearDown() override {
        menu.reset();
        if (root) g_object_unref(root->menu());
        root.reset();
    }
    Menu::EntryList entries(const std::vector<std::shared_ptr<PickEntry>>& list) {
        return Menu::EntryList(list.begin(), list.end());
    }

    std::unique_ptr<Window::RootMenu> root;
    std::unique_ptr<Window::BaseMenu> menu;
    std::vector<std::string> picked;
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
    const Case cases[] = {
        {{entry("a", "A"), entry("b", ""), entry("c", "A")}, "[A: a c] b"},
        {{entry("a", ""), entry("b", "B"), entry("c", "C"), entry("d", "B")}, "a [B: b d] [C: c]"},
        {{entry("a", "", 1), entry("b", "B", 1), entry("c", "")}, "c"},
        {{}, ""},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(describe(root->menu()), "[F*(r): a b*(r)] c");
    TearDown();

    SetUp();
    Menu::fillEntryMenu(*menu, entries({std::make_shared<PickEntry>("a", ""), std::make_shared<PickEntry>("b", "", 1)}),
                        pick, &current);
    EXPECT_EQ(describe(root->menu()), "a");
}

TEST_F(PickMenus, AnItemRunsThePickWithItsOwnEntry) {
    Menu::fillEntryMenu(*menu, entries({std::make_shared<PickEntry>("a", ""), std::make_shared<PickEntry>("b", "F")}),
                        pick, nullptr);
    // Ids are handed out in insertion order from the root's first id.
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId + 1));
    EXPECT_TRUE(root->runCommand(Window::RootMenu::firstCommandId));
    EXPECT_EQ(picked, (std::vector<std::string>{"b", "a"}));
}

TEST(PickMenuMedia, EntriesFitTheWantedMediaByTheCompatibilityRule) {
    struct Case {
        EffectMedia entry;
        EffectMedia wanted;
        bool fits;
    };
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

} // namespace
