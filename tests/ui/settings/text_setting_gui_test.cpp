// The text window's menus on a display: Ctrl+Space completes the tag under the cursor from the fonts
// or the preset colours, or opens the tag menu; a choice in any of them is written as one step.
#include "effect/palette_manager.h"
#include "media/direct2d_service.h"
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/settings/effect_text_setting_component.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <regex>

namespace {

using Component::EffectTextSettingComponent;
using Menu = Component::EffectTextSettingControl::MenuKind;

// The first item without a submenu, searched depth first.
GtkWidget* firstLeaf(GtkWidget* menu) {
    // A submenu without a usable item yields null, so the loop goes on with the next entry. Only
    // the list is freed: the widgets belong to the menu, and the returned one is valid as long as
    // the menu is.
    GtkWidget* found = nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i && !found; i = i->next) {
        auto* widget = GTK_WIDGET(i->data);
        // A separator is a menu item too in GTK, so it needs a test of its own or it could be
        // returned as the first leaf.
        if (!GTK_IS_MENU_ITEM(widget) || GTK_IS_SEPARATOR_MENU_ITEM(widget)) continue;
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
        found = submenu ? firstLeaf(submenu) : widget;
    }
    g_list_free(items);
    return found;
}

GtkWidget* nthItem(GtkWidget* menu, int index) {
    // The index starts at 0 and counts separators as well. An index past the end gives null.
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    auto* item = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<unsigned>(index)));
    g_list_free(items);
    return item;
}

class TextWindowMenus : public SettingTest::SettingPanel {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp, but the test framework still calls TearDown
        // afterwards.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        SettingPanel::SetUp();
        service->paletteManager.reload();
        fonts = &Media::Direct2DService::acquire();
        window = std::make_unique<EffectTextSettingComponent>(host, *edit, Edit::effectFacts());
        window->setVisible(true);
        window->clientRect = {0, 0, 400, 300};
        window->procMove();
    }
    void TearDown() override {
        // The hook is static and the handlers capture locals of the test by reference, so it must
        // not outlive the test.
        Window::PopupMenu::onShown = nullptr;
        // No window means that SetUp skipped: neither the font service nor the base fixture was
        // set up, so neither may be released here.
        if (!window) return;
        window.reset();
        Media::Direct2DService::release();
        SettingPanel::TearDown();
    }
    Component::EffectTextSettingControl& editor() { return *window->editor; }
    // A focused text object holding the text, with the cursor at that byte.
    void typeAt(const std::string& text, int cursor) {
        auto object = place(nextLayer++, 0, 99, {"テキスト"});
        // The text goes into the item before the object gets the focus, so the window finds it
        // there when it binds. Caret and anchor at the same byte leave no selection.
        Component::findTextTarget(object).item->text = text;
        show(object);
        editor().caret = editor().anchor = cursor;
    }
    // Ctrl+Space; the menu that opens closes choosing what `choose` picks (null: nothing).
    Menu complete(const std::function<GtkWidget*(GtkWidget*)>& choose) {
        // Cleared first, so that a key press that opens no menu returns None and not the kind left
        // by an earlier call.
        editor().lastMenu = Menu::None;
        // The handler has to close the menu itself, as no user is there to do it. It captures
        // `choose` by reference and is removed right after the key press, so the whole life of the
        // menu must fall inside handleKey.
        Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
            if (choose)
                if (GtkWidget* item = choose(shown.menu())) gtk_menu_item_activate(GTK_MENU_ITEM(item));
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
        };
        EXPECT_TRUE(editor().handleKey(0x20, Window::ShortcutControl));
        Window::PopupMenu::onShown = nullptr;
        return editor().lastMenu;
    }
    std::string selected() {
        auto& e = editor();
        // The bounds are byte offsets with the end exclusive; equal bounds give an empty string.
        return e.text.substr(static_cast<std::size_t>(e.selectionStart),
                             static_cast<std::size_t>(e.selectionEnd - e.selectionStart));
    }

    Media::Direct2DService* fonts = nullptr;
    std::unique_ptr<EffectTextSettingComponent> window;
    int nextLayer = 10; // each text object on a layer of its own
};

struct CompletionCase {
    const char* text;
    int cursor;
    Menu menu;
    const char* selected; // the field selected before the menu opened
};

TEST_F(TextWindowMenus, CtrlSpaceOpensTheMenuOfTheFieldUnderTheCursor) {
    // Cursors are byte offsets and each katakana takes three bytes. In "<#ff0000,00ff00>" the
    // comma is byte 8 and the second field is bytes 9 to 14, so cursor 12 selects "00ff00". In
    // "<#a,b,c>" cursor 7 belongs to "c", a third field, which gets the tag menu and not the
    // colours.
    const CompletionCase cases[] = {
        {"a<s40,メイリオ>b", 9, Menu::Fonts, "メイリオ"}, // in the size tag's font
        {"a<s40,メイリオ>b", 3, Menu::Tags, ""}, // in its size
        {"<#ff0000,00ff00>", 12, Menu::Colors, "00ff00"}, // a two-colour tag's second field
        {"<#ff0000,00ff00>", 3, Menu::Colors, "ff0000"},
        {"<#a,b,c>", 7, Menu::Tags, ""}, // a third colour field
        {"x<#ff0000>", 1, Menu::Tags, ""}, // on "<" itself
        {"<@メイリオ>", 5, Menu::Fonts, "メイリオ"},
        {"<w2>", 2, Menu::Tags, ""},
        {"plain", 2, Menu::Tags, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.cursor);
        typeAt(c.text, c.cursor);
        const auto before = editor().text;
        EXPECT_EQ(complete(nullptr), c.menu);
        EXPECT_EQ(editor().text, before) << "closing the menu changes nothing";
        // The selection is compared only for fonts and colours; for the tag menu the table's empty
        // string is not checked.
        if (c.menu != Menu::Tags) {
            EXPECT_EQ(selected(), c.selected);
        }
    }
}

TEST_F(TextWindowMenus, AChosenFontOrPresetReplacesItsFieldAsOneStep) {
    // Fatal, because front() below needs a font in the list.
    ASSERT_GT(fonts->size(), 0u);
    // Families without a name in the user's language start hidden; one is shown here.
    auto* shown = const_cast<Media::FontDefine*>(fonts->getFontListByOrder().front());
    // The entry belongs to the shared font service, so its flag is remembered here and put back
    // after the font part.
    const bool wasHidden = shown->hide;
    shown->hide = false;
    typeAt("<s40,メイリオ>", 8);
    // Taken after typeAt, so that placing the object does not count as a step of the choice.
    auto steps0 = steps();
    ASSERT_EQ(complete(firstLeaf), Menu::Fonts);
    // The chosen name stays selected after it is written, which is how the test learns which font
    // the menu offered first. The expected text is then built from it: "<s40," and ">" must be
    // untouched.
    const std::string font = selected();
    EXPECT_NE(fonts->find(font), nullptr) << font;
    EXPECT_EQ(editor().text, "<s40," + font + ">");
    EXPECT_EQ(editor().target.item->text, editor().text);
    EXPECT_EQ(steps(), steps0 + 1);
    shown->hide = wasHidden;

    typeAt("<#ff0000,00ff00>", 12);
    // Counted afresh, since typeAt has placed another object in the meantime.
    steps0 = steps();
    ASSERT_EQ(complete(firstLeaf), Menu::Colors);
    // The preset's value is not fixed by the test. Only its form is: the first colour stays and
    // the second becomes six lowercase hex digits.
    EXPECT_TRUE(std::regex_match(editor().text, std::regex("<#ff0000,[0-9a-f]{6}>"))) << editor().text;
    EXPECT_EQ(selected().size(), 6u);
    EXPECT_EQ(steps(), steps0 + 1);
}

TEST_F(TextWindowMenus, TheTagMenuListsTheTagsAndItsWaitEntryInsertsAndSelectsItsParameter) {
    typeAt("", 0);
    std::size_t count = 0;
    const auto steps0 = steps();
    const auto menu = complete([&](GtkWidget* shown) {
        // The entries are counted inside the handler, while the menu still exists. The count must
        // equal the size of the tag table, so a separator or an extra entry would fail the test
        // and would also shift the index used below.
        GList* items = gtk_container_get_children(GTK_CONTAINER(shown));
        count = g_list_length(items);
        g_list_free(items);
        return nthItem(shown, 4); // "表示ウェイト(&W)"
    });
    EXPECT_EQ(menu, Menu::Tags);
    EXPECT_EQ(count, Component::EffectTextSettingControl::tagTable().size());
    EXPECT_EQ(editor().text, "<w2>");
    // The text is four bytes and the parameter is byte 2, so typing next would replace the "2" and
    // keep the brackets.
    EXPECT_EQ(selected(), "2");
    EXPECT_EQ(steps(), steps0 + 1);
}

TEST_F(TextWindowMenus, TheOptionsMenuFlipsTheShowOnFocusSettingWithItsCheckMark) {
    // Both starting values are tried, so a menu that always sets or always clears the option fails
    // one of the passes.
    for (int before : {0, 1}) {
        SCOPED_TRACE(before);
        window->showWindowFocusTextObject = before;
        bool checked = false;
        Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
            GtkWidget* options = gtk_menu_item_get_submenu(GTK_MENU_ITEM(nthItem(shown.menu(), 0)));
            ASSERT_NE(options, nullptr);
            GtkWidget* item = nthItem(options, 0);
            // Read before the activation, because activating a check item toggles its mark.
            checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            gtk_menu_item_activate(GTK_MENU_ITEM(item));
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
        };
        Window::PopupMenu menu;
        // The window fills the menu; the options submenu must be its first entry and the option
        // the first entry in that, as the handler finds both by position.
        window->procWindowMenu(menu);
        menu.show();
        Window::PopupMenu::onShown = nullptr;
        EXPECT_EQ(checked, before != 0);
        EXPECT_EQ(window->showWindowFocusTextObject, before ? 0 : 1);
    }
}

} // namespace
