// The settings menu inside the real start-up: its thirteen commands, and each dialog driven from
// inside its own loop as a user would, its values checked in their owners (the edit settings, the
// caches, the readers, the shortcut table and keyboard.ini, the menu definitions).
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "foundation/logger.h"
#include "foundation/translate_service.h"
#include "io/input_service.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "model/edit_service.h"
#include "render/cache/cache_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "ui/dialogs/input_plugin_dialog.h"
#include "ui/dialogs/menu_define_dialog.h"
#include "ui/dialogs/setting_menu.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace setting_menu {

namespace X = TestSupport::X;
using TestSupport::confirmDialog;
using TestSupport::watchDialog;
using Window::MenuItemRef;

Edit::EditService& edit() { return System::Service<Edit::EditService>::get(); }

// The pointer leads into the shortcut table's own entry, so a test that keeps it sees the code a
// dialog stores there later. The name must match in full, the menu's name and the item's text
// joined by a colon; without a match the answer is nullptr.
Window::Shortcut* findCommand(const std::string& name) {
    for (auto& shortcut : Window::ShortcutTable::get().shortcuts())
        if (shortcut.name == name) return &shortcut;
    return nullptr;
}

MenuItemRef itemOf(const Window::Shortcut& shortcut) { return {shortcut.menu, shortcut.menuItemId}; }

// Runs the settings item's command as a click on it would; its dialog runs inside.
void openSetting(const std::string& text) {
    Window::Shortcut* command = findCommand("設定:" + text);
    // A failed ASSERT leaves just this helper, so the calling test goes on to its own checks. The
    // dialog has ended by the time runCommand returns, which is why callers set watchDialog before
    // they call this.
    ASSERT_NE(command, nullptr) << text;
    ASSERT_TRUE(Window::WindowMenuManager::get().runCommand(command->menuItemId)) << text;
}

// A key pressed on the dialog's window with modifiers, reaching the focused control as GTK sends it.
void pressKey(Dialog::DialogTemplate& dialog, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GtkWidget* window = dialog.window();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own
    // here.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first key that produces the symbol lends its hardware code. Without a match the code
    // stays 0 and keys stays null, which g_free accepts.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // GTK 3 expects an input device on a key event, and one made by hand starts without it.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // Delivery to the top-level window is synchronous: its key handling passes the event on to the
    // focused control, and the effects can be read as soon as this returns.
    gtk_widget_event(window, event);
    gdk_event_free(event);
}

// GTK 3 queues the close request rather than running it here, so the dialog is still alive when
// this returns and ends once its loop goes on. A tick that calls this can therefore finish
// normally.
void cancel(Dialog::DialogTemplate& dialog) { gtk_window_close(GTK_WINDOW(dialog.window())); }

// Runs the action on the dialog and answers whether it ended the dialog (a tick must then stop, as
// the dialog object goes once its loop returns).
bool endsDialog(Dialog::DialogTemplate& dialog, const std::function<void()>& action) {
    // The flag is set by the dialog's "response" signal. A confirmation that the dialog refuses
    // sends no response, so the answer is then false and the dialog stays usable.
    bool responded = false;
    const gulong handler = g_signal_connect(
        dialog.window(), "response",
        G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { *static_cast<bool*>(data) = true; }), &responded);
    action();
    // The handler writes to a local of this function, so it must not outlive the call. With the
    // window gone there is nothing left to disconnect from.
    if (dialog.window()) g_signal_handler_disconnect(dialog.window(), handler);
    return responded;
}

// The next pop-up menu chooses the entry whose label begins with the text (or, with an empty text,
// closes without a choice); `look` sees the menu first.
void choosePopupEntry(const std::string& text, std::function<void(Window::PopupMenu&)> look = {}) {
    // The hook runs when a menu is shown, after this function has returned, hence the copies of
    // text and look. It has to be set before the right click that opens the menu.
    Window::PopupMenu::onShown = [text, look](Window::PopupMenu& shown) {
        if (look) look(shown);
        // The menu's own items carry ids from its first command id on.
        const int first = Window::RootMenu::firstCommandId;
        for (int id = first; !text.empty() && id < first + static_cast<int>(shown.commandCount()); ++id) {
            // rfind from position 0 is a test for a prefix, not for a part of the label. That
            // keeps "ショートカットキーを標準に戻す" from choosing "全てのショートカットキーを標準に戻す", which contains it
            // further in.
            if (Window::menuItemText({shown.menu(), id}).rfind(text, 0) != 0) continue;
            gtk_menu_item_activate(GTK_MENU_ITEM(Window::findMenuItem(shown.menu(), id)));
            break;
        }
        // Reached with and without a choice, so the menu closes even if no label matched.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
    };
}

// The centre of the cell, in the coordinates that pressAt and rightClickAt take: a cell at x 10
// with width 40 gives 30. A failed cellRect is recorded, but the test goes on.
std::pair<int, int> middle(Dialog::DialogItemListViewBase& list, int row, int column) {
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_TRUE(list.cellRect(row, column, x, y, width, height));
    return {x + width / 2, y + height / 2};
}

// Scrolls the row into view and answers its line.
int revealRow(Dialog::DialogItemListViewBase& list, const Dialog::DialogItemListViewBase::Item* row) {
    const int line = list.getItemLine(row);
    GtkTreePath* path = gtk_tree_path_new_from_indices(line, -1);
    // GTK may put the scrolling off until the tree view has been laid out, so the pending events
    // are run before the caller asks for the cell's rectangle. Without alignment it scrolls no
    // further than needed.
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(list.treeView()), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
    while (gtk_events_pending()) gtk_main_iteration();
    return line;
}

// The row of the command in the shortcut dialog's list.
Dialog::ShortcutKeyDialog::ShortcutItem* rowOf(Dialog::DialogItemListViewBase& list, const Window::Shortcut* command) {
    // Rows are matched by the address of the shortcut they refer to, so the order of the list
    // doesn't matter. The static cast holds just for the shortcut dialog's list, whose rows are of
    // that type.
    for (const auto& row : list.rows) {
        auto* item = static_cast<Dialog::ShortcutKeyDialog::ShortcutItem*>(row.get());
        if (&item->shortcut == command) return item;
    }
    return nullptr;
}

// A short WAV file in the data folder, which the input service keeps open once read.
std::string writeWave(const TestSupport::DataFolder& data, const std::string& name) {
    const std::string samples(4000, '\0');
    const std::string bytes =
        TestSupport::riffWave({{"fmt ", TestSupport::waveFormatBytes(TestSupport::WaveFormat{})}, {"data", samples}});
    data.write(name, bytes);
    return data.file(name);
}

// The index is the item's place in the dialog. An index past the end throws, and so does an item
// of another type, so a changed dialog layout fails the test instead of reading the wrong control.
template <typename T>
T& field(Dialog::DialogTemplate& dialog, std::size_t index) {
    return dynamic_cast<T&>(*dialog.items.at(index));
}

// The index counts items of other kinds too: in the backup dialog the list box is item 1 and the
// entries used here are items 2 and 4.
void setEntry(Dialog::DialogTemplate& dialog, std::size_t index, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(dialog.items.at(index)->control), text.c_str());
}

// Each test gets its own editor, started inside the test process, so a dialog's effects can be
// read straight from the services that own the values.
class SettingMenu : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        // A skip in the base class returns from that function alone, so it is checked again here
        // before the program is started. TearDown then finds an empty pointer, which reset
        // accepts.
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>([this](const TestSupport::DataFolder& data) {
            if (prepare) prepare(data);
        });
    }
    void TearDown() override {
        // The hooks hold lambdas that refer to a test's locals, which are gone by now. They are
        // cleared before the program shuts down, so no dialog or menu can call them on the way.
        Dialog::DialogTemplate::onShown = nullptr;
        Window::PopupMenu::onShown = nullptr;
        Window::ToolTips::hide();
        program.reset();
    }
    const TestSupport::DataFolder& data() const { return program->data(); }

    // Writes files into the data folder in time for the start-up to read them. SetUp has already
    // run when a test body begins, so a test that sets this must call TearDown and SetUp itself;
    // the function is kept across both.
    std::function<void(const TestSupport::DataFolder&)> prepare;
    std::unique_ptr<TestSupport::InProcessProgram> program;
};

TEST_F(SettingMenu, ThirteenCommandsWithoutKeysInOrderAlsoAfterALanguageChange) {
    // The first pass sees the menu as the start-up built it, the second as it is after
    // applyLanguage. The menu and the commands are looked up anew in each pass, as pointers from
    // before may not survive the rebuilding.
    for (int pass = 0; pass < 2; ++pass) {
        // The items in menu order, as the children of the top menu.
        GtkWidget* menu = Window::WindowMenuManager::get().topMenu(3).menu();
        std::vector<GtkWidget*> children;
        GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* child = list; child; child = child->next) children.push_back(GTK_WIDGET(child->data));
        // Frees the list alone; the widgets still belong to the menu.
        g_list_free(list);
        // Separators would be children of the menu as well and raise the count.
        EXPECT_EQ(children.size(), 13u) << "no separators";
        std::vector<std::string> shown;
        // The outer loop follows the menu's children, so the texts come out in the order shown. A
        // child that belongs to no settings command adds nothing, and the comparison below then
        // fails.
        for (GtkWidget* child : children)
            for (const auto& text : Menu::SettingMenu::itemTexts())
                if (const Window::Shortcut* command = findCommand("設定:" + text))
                    if (Window::findMenuItem(menu, command->menuItemId) == child)
                        shown.push_back(Window::menuItemText(itemOf(*command)));
        EXPECT_EQ(shown, Menu::SettingMenu::itemTexts()) << "pass " << pass;
        for (const auto& text : Menu::SettingMenu::itemTexts()) {
            const Window::Shortcut* command = findCommand("設定:" + text);
            ASSERT_NE(command, nullptr) << text;
            EXPECT_EQ(command->defaultCode, 0) << text;
            EXPECT_EQ(command->code, 0) << text;
            EXPECT_NE(command->menu, nullptr) << text;
        }
        Translate::TranslateService::get().applyLanguage();
    }
    EXPECT_EQ(Menu::SettingMenu::itemTexts().size(), 13u);
}

// Each dialog is titled with its item's text.
TEST_F(SettingMenu, EachDialogIsTitledWithItsItemsText) {
    for (const auto& text : Menu::SettingMenu::itemTexts()) {
        if (text == "言語の設定") continue; // its confirmation rebuilds the menus; titled alike
        std::string title;
        // The callback's answer says whether it wants another tick: false ends the watch. The
        // title is copied before the close, and it stays empty if no dialog appears, which fails
        // the comparison.
        watchDialog([&](Dialog::DialogTemplate& running) {
            title = gtk_window_get_title(GTK_WINDOW(running.window()));
            cancel(running);
            return false;
        });
        openSetting(text);
        EXPECT_EQ(title, text);
    }
}

TEST_F(SettingMenu, TheBackupIntervalIsRefusedOutsideOneToAThousand) {
    // Both limits are tried from either side: 0 and 1 at the lower end, 1000 and 1001 at the
    // upper.
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"1001", false}, {"1", true}, {"1000", true}};
    for (const auto& [typed, accepted] : cases) {
        // None of the typed values is 5, so a 5 afterwards can only mean that the refused value
        // was not stored.
        edit().config.autoBackupInterval = 5;
        bool stayedOpen = false;
        watchDialog([&](Dialog::DialogTemplate& running) {
            setEntry(running, 2, typed);
            stayedOpen = !endsDialog(running, [&] { confirmDialog(running); });
            // A refused confirmation leaves the dialog's loop running, and openSetting would not
            // return until something closed it.
            if (stayedOpen) cancel(running);
            return false;
        });
        openSetting("バックアップ履歴の設定");
        EXPECT_EQ(stayedOpen, !accepted) << typed;
        EXPECT_EQ(edit().config.autoBackupInterval, accepted ? std::stoi(typed) : 5) << typed;
    }
}

TEST_F(SettingMenu, BackupSettingsApplyAtOnceAndCancelChangesNothing) {
    auto& service = edit();
    service.config.autoBackup = 1;
    // Setting the config field alone is not enough: this call brings the timer in line with it, so
    // that the test begins with a running one.
    service.applyHistorySettings();
    ASSERT_TRUE(service.backupHistory.isAutoBackupTimerRunning());
    service.projectHistory.clear();
    for (int i = 0; i < 6; ++i)
        service.projectHistory.add((data().path() / ("p" + std::to_string(i) + ".lmp2")).string());
    ASSERT_EQ(service.projectHistory.getFileList().size(), 6u);

    // Cancel after changing every field: nothing moves.
    watchDialog([&](Dialog::DialogTemplate& running) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(running.items[1]->control), 0);
        setEntry(running, 4, "2");
        cancel(running);
        return false;
    });
    openSetting("バックアップ履歴の設定");
    // The timer, the list of files and the config are checked separately, since the confirmed
    // dialog below changes all three.
    EXPECT_TRUE(service.backupHistory.isAutoBackupTimerRunning());
    EXPECT_EQ(service.projectHistory.getFileList().size(), 6u);
    EXPECT_EQ(service.config.autoBackup, 1);

    // "無効" and a history of 2, confirmed.
    std::vector<std::string> entries;
    watchDialog([&](Dialog::DialogTemplate& running) {
        // The entries are copied while the dialog lives and compared after it has gone. Index 0,
        // chosen on the next line, is "無効".
        entries = field<Dialog::DialogItemListBox>(running, 1).entries;
        gtk_combo_box_set_active(GTK_COMBO_BOX(running.items[1]->control), 0);
        setEntry(running, 4, "2");
        confirmDialog(running);
        return false;
    });
    openSetting("バックアップ履歴の設定");
    EXPECT_EQ(entries, (std::vector<std::string>{"無効", "有効"}));
    EXPECT_FALSE(service.backupHistory.isAutoBackupTimerRunning());
    EXPECT_EQ(service.config.autoBackup, 0);
    EXPECT_EQ(service.config.historyFileMax, 2);
    // The list runs from newest to oldest. Of p0 to p5, added in that order, a limit of 2 leaves
    // p5 and then p4.
    const auto kept = service.projectHistory.getFileList();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(*kept[0], (data().path() / "p5.lmp2").string()) << "the newest entries stay";
    EXPECT_EQ(*kept[1], (data().path() / "p4.lmp2").string());
}

TEST_F(SettingMenu, MoveAmountsAreSecondsOrWholeFrames) {
    // A trailing f marks frames, which must be whole: "5f" passes and "1.5f" does not. Without it
    // the number is in seconds and may have a fraction, as in "1.5", but ".5" lacks the digit
    // before the point.
    const std::pair<const char*, bool> cases[] = {
        {"1.5f", false}, {".5", false}, {"5f", true}, {"1", true}, {"1.5", true}};
    for (const auto& [typed, accepted] : cases) {
        // Set back for each case, so that a refusal shows as "1". Where "1" itself is typed the
        // stored text is the same either way, and stayedOpen alone tells the outcome.
        edit().config.customMoveFrameB = "1";
        bool stayedOpen = false;
        watchDialog([&](Dialog::DialogTemplate& running) {
            setEntry(running, 2, typed);
            stayedOpen = !endsDialog(running, [&] { confirmDialog(running); });
            if (stayedOpen) cancel(running);
            return false;
        });
        openSetting("共通操作の設定");
        EXPECT_EQ(stayedOpen, !accepted) << typed;
        EXPECT_EQ(edit().config.customMoveFrameB, accepted ? typed : "1") << typed;
    }
}

TEST_F(SettingMenu, AnUnknownColourSpaceOpensOnAutomaticAndIsStoredEmpty) {
    auto& direct3d = Media::Direct3DService::get();
    direct3d.outputYUVColorSpace = "no such space";
    int shownEntry = -1;
    std::string firstEntry;
    watchDialog([&](Dialog::DialogTemplate& running) {
        shownEntry = gtk_combo_box_get_active(GTK_COMBO_BOX(running.items[2]->control));
        firstEntry = field<Dialog::DialogItemListBox>(running, 2).entries.front();
        // Nothing is picked between opening and confirming, so what gets stored is the value
        // behind entry 0, and the unknown name is replaced.
        confirmDialog(running);
        return false;
    });
    openSetting("画面・色の設定");
    EXPECT_EQ(shownEntry, 0);
    EXPECT_EQ(firstEntry, "自動");
    EXPECT_EQ(direct3d.outputYUVColorSpace, "");
}

TEST_F(SettingMenu, TheLanguageIsAppliedAgainWhenUnchangedAndDefaultIsListedOnce) {
    int applied = 0;
    Translate::TranslateService::get().addLanguageListener([&applied] { ++applied; });
    std::vector<std::string> entries;
    watchDialog([&](Dialog::DialogTemplate& running) {
        entries = field<Dialog::DialogItemListBox>(running, 0).entries;
        // No other language is picked first, so the single call counted below comes from
        // confirming the same one again.
        confirmDialog(running);
        return false;
    });
    openSetting("言語の設定");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Default"), 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(Translate::TranslateService::get().language(), "");
    // The menus were built again.
    EXPECT_NE(findCommand("設定:言語の設定"), nullptr);
}

TEST_F(SettingMenu, LogLevelsAreStoredAsIndexes) {
    watchDialog([&](Dialog::DialogTemplate& running) {
        // Index 4 is the fifth entry, and the setting must hold that same 4 rather than the
        // entry's text.
        gtk_combo_box_set_active(GTK_COMBO_BOX(running.items[0]->control), 4);
        setEntry(running, 3, "321");
        confirmDialog(running);
        return false;
    });
    openSetting("ログの設定");
    EXPECT_EQ(Logger::get().settings().viewLogLevel, 4);
    EXPECT_EQ(Logger::get().settings().maxViewLine, 321);
}

TEST_F(SettingMenu, ALoweredImageCacheEvictsAtOnceAndFiveFileHandlesKeepTheFiveNewest) {
    Cache::ImageCache* images = Cache::findImageCache();
    ASSERT_NE(images, nullptr);
    // The limit leaves room for the five images of 150 MiB put in below, 750 MiB together, so
    // nothing is evicted before the dialog lowers it.
    images->setCacheSize(1000);
    for (int i = 0; i < 5; ++i)
        images->store().put({"image" + std::to_string(i), 0},
                            Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8Unorm, 1, 1), 150ull << 20);
    ASSERT_EQ(images->store().totalBytes(), 750ull << 20);

    auto& input = Plugin::InputService::get();
    // Keeping the files alive lets the checks at the end compare identity: while an old object
    // exists, a newly opened file cannot have its address.
    std::vector<std::shared_ptr<Plugin::InputFile>> files;
    for (int i = 0; i < 7; ++i) {
        files.push_back(input.getInputFile(writeWave(data(), "sound" + std::to_string(i) + ".wav"), 2));
        ASSERT_NE(files.back(), nullptr);
    }
    ASSERT_EQ(input.cachedFileCount(), 7u);

    watchDialog([&](Dialog::DialogTemplate& running) {
        // At 300 MiB no more than two images of 150 MiB fit, so image0 has to go while image4
        // stays. Five handles for seven files push out sound0 and sound1.
        setEntry(running, 0, "300");
        setEntry(running, 3, "5");
        confirmDialog(running);
        return false;
    });
    openSetting("キャッシュサイズの設定");
    EXPECT_EQ(images->cacheSize(), 300);
    EXPECT_LE(images->store().totalBytes(), 300ull << 20);
    EXPECT_NE(images->store().find({"image4", 0}), nullptr) << "the most recent stays";
    EXPECT_EQ(images->store().find({"image0", 0}), nullptr);
    EXPECT_EQ(input.fileHandleLimit(), 5);
    EXPECT_EQ(input.cachedFileCount(), 5u);
    // The newest five are still the cached files; the oldest opens anew.
    EXPECT_EQ(input.getInputFile(data().file("sound6.wav"), 2), files[6]);
    EXPECT_EQ(input.getInputFile(data().file("sound2.wav"), 2), files[2]);
    // Asked for last, because opening this file again adds to a cache that is already at its limit
    // of five and could push out one of the files checked above.
    EXPECT_NE(input.getInputFile(data().file("sound0.wav"), 2), files[0]);
}

// Ctrl+S typed into the first command's key cell: the editor shows it at once, Escape stays in the
// editor, and the command that held Ctrl+S loses it in the dialog, the menu and keyboard.ini.
TEST_F(SettingMenu, AKeyTypedInACellIsStoredAndTakenFromTheCommandThatHeldIt) {
    Window::Shortcut* create = findCommand("ファイル:プロジェクトを新規作成");
    Window::Shortcut* save = findCommand("ファイル:プロジェクトを保存");
    ASSERT_TRUE(create && save);
    // 0x4000 stands for Ctrl and 0x53 for the S key. keyboard.ini holds the same number in
    // decimal, 16384 + 83 = 16467.
    ASSERT_EQ(save->code, 0x4053);
    std::string editorText, saveCell;
    bool openAfterEscape = false;
    int step = 0;
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto& list = field<Dialog::DialogItemListViewBase>(running, 0);
        auto* createRow = rowOf(list, create);
        // One case for each tick, with the dialog's own loop running in between. The second case
        // is reached only if Escape left the dialog open.
        switch (step++) {
        case 0: {
            // revealRow runs before middle looks up the rectangle, so a row far down the list is
            // in view when its cell is pressed.
            const auto [x, y] = middle(list, revealRow(list, createRow), 1);
            list.pressAt(x, y);
            // pressKey sends to the window, which passes the key to the focused control, so the
            // cell's editor must have the focus first.
            gtk_widget_grab_focus(list.columns[1].editor->control);
            openAfterEscape = !endsDialog(running, [&] { pressKey(running, GDK_KEY_Escape); });
            return openAfterEscape;
        }
        case 1: {
            pressKey(running, GDK_KEY_s, GDK_CONTROL_MASK);
            editorText = gtk_entry_get_text(GTK_ENTRY(list.columns[1].editor->control));
            // Another cell ends the edit.
            const auto [x, y] = middle(list, list.getItemLine(createRow), 0);
            list.pressAt(x, y);
            // Read before the confirmation, so an empty cell shows that the dialog moved the key
            // between its rows as soon as the edit ended, not when the settings were stored.
            saveCell = rowOf(list, save)->getText(1);
            confirmDialog(running);
            return false;
        }
        default: return false;
        }
    });
    openSetting("ショートカットキーの設定");
    EXPECT_TRUE(openAfterEscape) << "Escape went to the key editor";
    EXPECT_EQ(editorText, "Ctrl+S");
    EXPECT_EQ(saveCell, "") << "the other row lost the key at once";
    EXPECT_EQ(create->code, 0x4053);
    EXPECT_EQ(Window::menuItemKey(itemOf(*create)), "Ctrl+S");
    EXPECT_EQ(save->code, 0);
    EXPECT_EQ(Window::menuItemKey(itemOf(*save)), "");
    // keyboard.ini gives each key one command, also after a restart.
    const std::string file = data().read("keyboard.ini");
    EXPECT_NE(file.find("name=ファイル:プロジェクトを新規作成\r\ncode=16467\r\n"), std::string::npos) << file;
    // The command that lost its key is written with code 0, not left out. A command back on its
    // default key has no entry, as the reset test below shows, so leaving this one out would bring
    // Ctrl+S back.
    EXPECT_NE(file.find("name=ファイル:プロジェクトを保存\r\ncode=0\r\n"), std::string::npos) << file;
    // Reading the file again takes the place of a restart. The at() calls throw if a name is
    // missing, so both commands must be in the file.
    Window::ShortcutTable::get().loadShortcutFile();
    EXPECT_EQ(Window::ShortcutTable::get().savedCodes().at("ファイル:プロジェクトを保存"), 0);
    EXPECT_EQ(Window::ShortcutTable::get().savedCodes().at("ファイル:プロジェクトを新規作成"), 0x4053);
}

TEST_F(SettingMenu, ResettingOneRowRetitlesOnlyItsItemAndCancelKeepsEverything) {
    prepare = [](const TestSupport::DataFolder& data) {
        data.write("keyboard.ini", "[shortcut.0]\r\nname=ファイル:プロジェクトを新規作成\r\ncode=116\r\n"
                                   "[shortcut.1]\r\nname=ファイル:プロジェクトを開く\r\ncode=117\r\n");
    };
    // The fixture has already started a program without the prepared file, so it is taken down and
    // started again. The commands are looked up after this, in the new program's table.
    TearDown();
    SetUp();
    Window::Shortcut* create = findCommand("ファイル:プロジェクトを新規作成");
    Window::Shortcut* open = findCommand("ファイル:プロジェクトを開く");
    ASSERT_TRUE(create && open);
    ASSERT_EQ(create->code, 116);
    ASSERT_EQ(Window::menuItemKey(itemOf(*create)), "F5");
    const std::string before = data().read("keyboard.ini");

    // Keys changed, then cancelled: commands and file stay.
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto& list = field<Dialog::DialogItemListViewBase>(running, 0);
        // "Reset all" changes both prepared keys in the dialog's rows, 116 (F5) and 117 (F6). Both
        // codes and the file must still be as before once the dialog is cancelled.
        choosePopupEntry("全てのショートカットキーを標準に戻す");
        const auto [x, y] = middle(list, revealRow(list, rowOf(list, create)), 0);
        list.rightClickAt(x, y);
        cancel(running);
        return false;
    });
    openSetting("ショートカットキーの設定");
    EXPECT_EQ(create->code, 116);
    EXPECT_EQ(open->code, 117);
    EXPECT_EQ(data().read("keyboard.ini"), before);

    // One row reset: only its item shows the default key.
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto& list = field<Dialog::DialogItemListViewBase>(running, 0);
        choosePopupEntry("ショートカットキーを標準に戻す");
        const auto [x, y] = middle(list, revealRow(list, rowOf(list, create)), 0);
        list.rightClickAt(x, y);
        confirmDialog(running);
        return false;
    });
    openSetting("ショートカットキーの設定");
    // 0x404E is Ctrl, 0x4000, with the N key, 0x4E.
    EXPECT_EQ(create->code, 0x404E);
    EXPECT_EQ(Window::menuItemKey(itemOf(*create)), "Ctrl+N");
    EXPECT_EQ(open->code, 117);
    EXPECT_EQ(Window::menuItemKey(itemOf(*open)), "F6");
    const std::string after = data().read("keyboard.ini");
    // A command on its default key is not written, so its name disappears from the file, while the
    // command still on 117 keeps its entry.
    EXPECT_EQ(after.find("プロジェクトを新規作成"), std::string::npos) << after;
    EXPECT_NE(after.find("name=ファイル:プロジェクトを開く\r\ncode=117\r\n"), std::string::npos) << after;
}

// A reader with a setting dialog that records whether the settings dialog took input meanwhile.
class SettingReader : public Plugin::InputPlugin {
public:
    // The last argument reports a setting dialog, which is what enables the menu's setting entry
    // for this reader's row.
    SettingReader() : InputPlugin("SettingReader", {{"Test (*.tst)", "*.tst"}}, "", hasSetting) {}
    std::shared_ptr<Plugin::InputFile> openFile(const std::string&, unsigned) override { return {}; }
    void showSetting(void* owner) override {
        ++calls;
        ownerSensitive = owner && gtk_widget_is_sensitive(GTK_WIDGET(owner));
    }
    // Static, because registerPlugin creates the reader itself and the test has no object of its
    // own to ask. ownerSensitive starts as true, so finding it false proves that showSetting ran
    // and saw the dialog greyed.
    static inline int calls = 0;
    static inline bool ownerSensitive = true;
};

TEST_F(SettingMenu, InputPluginRowsExtensionsPrioritiesAndThePluginsOwnDialog) {
    auto& input = Plugin::InputService::get();
    input.registerPlugin<SettingReader>();
    input.updateExtTypeList();
    const auto& plugins = input.plugins();
    ASSERT_GE(plugins.size(), 2u);
    Plugin::InputPlugin* last = plugins.back().get();
    Plugin::InputPlugin* first = plugins.front().get();
    const unsigned counter = input.changeCounter();
    const std::string sound = writeWave(data(), "sound.wav");
    // Puts a file in the cache, so that the count of 0 after the confirmation shows that the
    // dialog closed it.
    ASSERT_NE(input.getInputFile(sound, 2), nullptr);
    ASSERT_GE(input.cachedFileCount(), 1u);

    bool greyedForBuiltin = false, enabledForSetting = false, sensitiveAfter = false;
    std::string typedCell, emptiedCell, defaultCell;
    int step = 0;
    SettingReader::calls = 0;
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto& dialog = dynamic_cast<Dialog::InputPluginDialog&>(running);
        auto& list = *dialog.list;
        const int lastLine = static_cast<int>(list.rows.size()) - 1;
        switch (step++) {
        case 0: {
            choosePopupEntry(
                "", [&](Window::PopupMenu&) { greyedForBuiltin = !Window::isMenuItemEnabled(dialog.settingItem); });
            auto [x, y] = middle(list, 0, 0);
            list.rightClickAt(x, y);
            choosePopupEntry("プラグインの設定", [&](Window::PopupMenu&) {
                enabledForSetting = Window::isMenuItemEnabled(dialog.settingItem);
            });
            std::tie(x, y) = middle(list, lastLine, 0);
            list.rightClickAt(x, y);
            // The plug-in's dialog has already returned here, so the settings dialog must take
            // input again.
            sensitiveAfter = gtk_widget_is_sensitive(running.window());
            // The extension cell of the first row: typed, then emptied.
            std::tie(x, y) = middle(list, 0, 1);
            list.pressAt(x, y);
            // The cell is expected to come back as "mp4,avi": the leading dot and the space are
            // dropped and the letters made small.
            gtk_entry_set_text(GTK_ENTRY(list.columns[1].editor->control), ".MP4, Avi");
            list.endEdit();
            typedCell = list.getItem(0)->getText(1);
            list.pressAt(x, y);
            gtk_entry_set_text(GTK_ENTRY(list.columns[1].editor->control), "");
            list.endEdit();
            emptiedCell = list.getItem(0)->getText(1);
            // The test reader to the top, as a drag ends.
            list.moveItem(lastLine, 0);
            // Back to a typed list before confirming.
            list.pressAt(x, y);
            // The same coordinates now hit the test reader, which the move has put in row 0. The
            // edit is left open on purpose: the confirmation has to take over its text, checked
            // below as "tst,foo".
            gtk_entry_set_text(GTK_ENTRY(list.columns[1].editor->control), "TST,Foo");
            confirmDialog(running);
            return false;
        }
        default: return false;
        }
    });
    openSetting("入力プラグインの設定");
    EXPECT_TRUE(greyedForBuiltin);
    EXPECT_TRUE(enabledForSetting);
    EXPECT_EQ(SettingReader::calls, 1);
    EXPECT_FALSE(SettingReader::ownerSensitive) << "the dialog takes no input while the plug-in's runs";
    EXPECT_TRUE(sensitiveAfter);
    EXPECT_EQ(typedCell, "mp4,avi");
    std::string defaults;
    for (const auto& extension : System::FileName::getFilterExtensionList(first->fileFilter))
        defaults += (defaults.empty() ? "" : ",") + extension;
    // With no extensions at all the next comparison would prove little.
    EXPECT_FALSE(defaults.empty());
    EXPECT_EQ(emptiedCell, Dialog::filterExtensionText(defaults)) << "the plug-in's default list";
    EXPECT_EQ(first->ext, "");
    // Priorities are the rows' places counted from 0: the reader moved to the top gets 0 and the
    // former first one moves down to 1.
    EXPECT_EQ(last->priority, 0);
    EXPECT_EQ(first->priority, 1);
    EXPECT_EQ(last->ext, "tst,foo");
    EXPECT_EQ(input.plugins().front().get(), last) << "the map follows the new priorities";
    EXPECT_EQ(input.cachedFileCount(), 0u);
    EXPECT_NE(input.changeCounter(), counter);

    // An unchanged confirmation still closes the files and advances the counter.
    ASSERT_NE(input.getInputFile(sound, 2), nullptr);
    const unsigned again = input.changeCounter();
    watchDialog([&](Dialog::DialogTemplate& running) {
        confirmDialog(running);
        return false;
    });
    openSetting("入力プラグインの設定");
    EXPECT_EQ(input.cachedFileCount(), 0u);
    EXPECT_NE(input.changeCounter(), again);
    EXPECT_EQ(last->priority, 0);
}

TEST_F(SettingMenu, MenuDefinitionsTakeTheShownOrderLabelsAndHideFlags) {
    auto movements = Effect::EffectService::get().getMovementList();
    // The test moves row 1 and later clicks in row 2, so three movements are needed.
    ASSERT_GE(movements.size(), 3u);
    Effect::MovementDefine* second = movements[1];

    // A row dragged to the top, a label with "." refused and then corrected, all hidden.
    bool refusedOpen = false;
    int step = 0;
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto* list = dynamic_cast<Dialog::MovementMenuDialog&>(running).list();
        switch (step++) {
        case 0: {
            list->moveItem(1, 0);
            const auto [x, y] = middle(*list, 0, 1);
            list->pressAt(x, y);
            auto* combo = list->columns[1].editor->control;
            // The label's editor is a combo box with an entry inside it, and the typed text
            // belongs in that entry.
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), "a.b");
            // The row is looked at only if the dialog is still open, as the list goes with it. The
            // refusal must also leave the editor open on row 0, where the next tick corrects the
            // label.
            refusedOpen = !endsDialog(running, [&] { confirmDialog(running); }) && list->editRow == 0;
            return refusedOpen;
        }
        case 1: {
            auto* combo = list->columns[1].editor->control;
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), "動き");
            choosePopupEntry("全ての項目の表示を無効にする");
            const auto [x, y] = middle(*list, 2, 0);
            list->rightClickAt(x, y);
            confirmDialog(running);
            return false;
        }
        default: return false;
        }
    });
    openSetting("トラックバー移動メニューの設定");
    EXPECT_TRUE(refusedOpen);
    EXPECT_EQ(second->order, 0);
    EXPECT_EQ(second->label, "動き");
    // movements still has the order from before the dialog, so its first element is the movement
    // that was pushed down to place 1.
    EXPECT_EQ(movements[0]->order, 1);
    std::vector<int> orders;
    // Fetched anew, the list comes in the stored order, and the numbers must run from 0 without
    // gaps or repeats.
    for (auto* define : Effect::EffectService::get().getMovementList()) {
        orders.push_back(define->order);
        EXPECT_NE(define->hide, 0) << define->getName();
    }
    for (std::size_t index = 0; index < orders.size(); ++index) EXPECT_EQ(orders[index], static_cast<int>(index));

    // A column sort, then OK: the sorted order is stored.
    std::vector<std::string> sorted;
    watchDialog([&](Dialog::DialogTemplate& running) {
        auto* list = dynamic_cast<Dialog::MovementMenuDialog&>(running).list();
        list->sortByColumn(0);
        // The names are copied in the order shown after the sort and before the confirmation,
        // since the rows go with the dialog.
        for (auto* row : list->getItemViewList()) sorted.push_back(row->name);
        confirmDialog(running);
        return false;
    });
    openSetting("トラックバー移動メニューの設定");
    std::vector<std::string> stored;
    for (auto* define : Effect::EffectService::get().getMovementList()) stored.push_back(define->getDisplayName());
    EXPECT_EQ(stored, sorted);
}

} // namespace setting_menu
