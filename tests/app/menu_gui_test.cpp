// Menus and shortcut keys inside the real start-up: the bar's top menus, pop-up menus and keys
// driven from outside (xdotool) as a user would.
#include "effect/effect_base.h"
#include "foundation/translate_service.h"
#include "io/image_file_save.h"
#include "io/output_plugin.h"
#include "io/output_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "ui/settings/setting_component.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_client.h"
#include "ui/window/window_control.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
using Clock = std::chrono::steady_clock;
using TestSupport::pump;
using TestSupport::pumpUntil;
using Window::MenuItemRef;
using Window::PopupMenu;
using Window::WindowMenu;
using Window::WindowMenuManager;

// Stands in for a real control and writes down the presses and keys that reach it. A test reads
// the log afterwards to tell whether an event got to a control or was kept from it.
class KeyControl : public Window::WindowControl {
public:
    KeyControl(std::vector<std::string>& log, Window::LayoutFrame& frame, int x, int y)
        : WindowControl(frame, x, y, 100, 100), log_(log) {
        // The pop-up test right-clicks this control and expects procContextMenu to be called for
        // it.
        contextMenuTarget = true;
    }
    void procPaint() override {}
    void procLeftDown(int, int) override { log_.push_back("leftDown"); }
    void procRightDown(int, int) override { log_.push_back("rightDown"); }
    // The test decides what a right click opens by filling contextMenu. While it is empty the call
    // must be skipped, because calling an empty std::function throws.
    void procContextMenu(int, int) override {
        if (contextMenu) contextMenu();
    }
    bool procKeyDown(unsigned key) override {
        // The key is written in decimal, so the S key, 0x53, appears as "keyDown 83".
        log_.push_back("keyDown " + std::to_string(key));
        return true;
    }
    bool procChar(char16_t) override { return true; }

    std::function<void()> contextMenu;

private:
    // Refers to the fixture's log and does not own it, so the log has to outlive the control.
    std::vector<std::string>& log_;
};

// Runs the program inside the test process with one KeyControl in its window. Every test calls
// start() first, because area, control, the origin and xid are unset until then. Input comes from
// xdotool as real X events, and these are handled only while the test turns the main loop, hence
// the pumping after each step.
class Menus : public X::DisplayTest {
protected:
    // Starts the program, waits for its drawing area, places the control and gives the window the
    // keyboard focus, in that order. prepare receives the data folder during construction, so
    // files such as keyboard.ini can be written for start-up to find. A failed ASSERT in here
    // leaves only this method, and the test body goes on.
    void start(const std::function<void(const TestSupport::DataFolder&)>& prepare = {}) {
        // The window holds only the controls these tests place.
        program = std::make_unique<TestSupport::InProcessProgram>(TestSupport::BareWindow{},
                                                                  [&](const TestSupport::DataFolder& data) {
                                                                      // Most tests pass nothing, and an empty function
                                                                      // must not be called.
                                                                      if (prepare) prepare(data);
                                                                  });
        area = Window::WindowService::get().drawingArea();
        // The GDK window exists only once the widget is realized, and the origin read below needs
        // it. Mapped as well means that the area can take clicks.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
        // clip and source point at the fixture's own client rectangle, so the frame is usable for
        // as long as the fixture lives.
        frame.depth = 100;
        frame.clip = &client;
        frame.source = &client;
        Window::relayoutChildren(frame);
        // Placed at 50,50 with a size of 100 by 100, so the points 60,60 and 70,70 used by the
        // pop-up test both fall on it.
        control = std::make_unique<KeyControl>(log, frame, 50, 50);
        // The origin is in screen coordinates. Adding it to a position in the drawing area gives
        // the position that xdotool needs.
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
        xid = X::findMainWindow(getpid(), 5000);
        // Keys from xdotool go to whichever window has the focus. With --sync the command returns
        // only after the focus has moved, so the first key of a test is not lost.
        X::run("xdotool windowfocus --sync " + std::to_string(xid));
        pump(100);
    }
    void TearDown() override {
        // onShown is static and its function holds this fixture's pointer. Left in place, it would
        // be called in a later test with a fixture that is gone.
        PopupMenu::onShown = nullptr;
        // Torn down in the reverse order of start(): the control goes while the program it was
        // placed in still exists.
        control.reset();
        program.reset();
    }
    // Sends the input and then turns the main loop, since the program shares this thread and sees
    // no event otherwise. Code that already runs inside a menu's loop calls X::run directly
    // instead.
    static void xdotool(const std::string& arguments) {
        X::run("xdotool " + arguments);
        pump(100);
    }
    // Clicks the middle of a widget on screen.
    static void click(GtkWidget* widget) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        // A widget without a window of its own reports its parent's window, and its allocation is
        // relative to that. With the window at 200,100 and an allocation of 80 by 30 at 10,20, the
        // click lands on 250,135. For a widget with its own window the origin is already its
        // corner, and adding the allocation would miss it.
        if (!gtk_widget_get_has_window(widget)) {
            x += allocation.x;
            y += allocation.y;
        }
        xdotool(System::format("mousemove %d %d click 1", x + allocation.width / 2, y + allocation.height / 2));
    }
    static bool isOpen(GtkWidget* menu) { return gtk_widget_get_mapped(menu); }
    // The user acts on each pop-up menu once it is on screen, from inside its loop. A menu still
    // open after the time-out is closed, so that a fault fails the test instead of hanging it.
    void onEachPopUp(std::function<void(GtkWidget* menu)> act) {
        // Cleared here so that each test judges only the menus it opened after this call.
        popUpTimedOut = false;
        // act is copied into the hook, but whatever it captured by reference is not. The test's
        // locals must therefore live until the last pop-up has closed.
        PopupMenu::onShown = [this, act](PopupMenu& shown) {
            // What the timer needs to know about one menu. timedOut points to the fixture's flag,
            // which outlives the menu.
            struct Watch {
                GtkWidget* menu;
                Clock::time_point opened;
                bool acted;
                std::function<void(GtkWidget*)> act;
                bool* timedOut;
            };
            // Lives on the heap because the timer goes on firing after this hook has returned. The
            // destroy notification given to g_timeout_add_full deletes it when the source is
            // removed.
            auto* watch = new Watch{shown.menu(), Clock::now(), false, act, &popUpTimedOut};
            const guint source = g_timeout_add_full(
                G_PRIORITY_DEFAULT, 50,
                [](gpointer data) -> gboolean {
                    auto& watch = *static_cast<Watch*>(data);
                    // Counted from the moment the menu was reported as shown. This is checked
                    // first, so a menu that never gets mapped is closed as well.
                    if (Clock::now() - watch.opened > std::chrono::seconds(10)) {
                        *watch.timedOut = true;
                        // Ends the menu without choosing an item, which lets the loop waiting for
                        // it return. The test then fails on popUpTimedOut.
                        gtk_menu_shell_deactivate(GTK_MENU_SHELL(watch.menu));
                    } else if (!watch.acted && isOpen(watch.menu)) {
                        // The timer keeps firing every 50 ms while the menu is open, and this mark
                        // limits act to one run for each menu.
                        watch.acted = true;
                        watch.act(watch.menu);
                    }
                    // The source has to stay alive until the menu's "destroy" handler removes it
                    // by id. Ending it here would leave that handler with an id that no longer
                    // exists.
                    return G_SOURCE_CONTINUE;
                },
                watch, [](gpointer data) { delete static_cast<Watch*>(data); });
            // The watch ends with the menu.
            g_signal_connect_swapped(shown.menu(), "destroy",
                                     G_CALLBACK(+[](gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); }),
                                     GUINT_TO_POINTER(source));
        };
    }
    // Clicks the item at that position of an open menu.
    static void clickItem(GtkWidget* menu, int position) {
        // position counts the menu's children from 0, separators included, and is not a command
        // id. It must be within the menu, which must already be on screen for the items to have a
        // window and an allocation.
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, static_cast<unsigned>(position)));
        // Frees only the list. The items still belong to the menu.
        g_list_free(items);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
        GtkAllocation allocation;
        gtk_widget_get_allocation(item, &allocation);
        // Sent without pumping, because this is called from within the menu's own loop. That loop
        // picks up the click once the callback has returned.
        X::run(System::format("xdotool mousemove %d %d click 1", x + allocation.x + allocation.width / 2,
                              y + allocation.y + allocation.height / 2));
    }
    // Returns the label in GTK's form, where an underscore precedes the mnemonic letter, as in
    // "_File".
    static std::string caption(GtkWidget* barItem) { return gtk_menu_item_get_label(GTK_MENU_ITEM(barItem)); }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    GtkWidget* area = nullptr;
    // frame points at this rectangle, so it has to stay a member and not become a local of
    // start().
    Media::PixelRect client{0, 0, 1000, 600};
    Window::LayoutFrame frame;
    // Declared before control, so it is also destroyed after it. The control writes into it by
    // reference.
    std::vector<std::string> log;
    std::unique_ptr<KeyControl> control;
    int originX = 0;
    int originY = 0;
    unsigned long xid = 0;
    // Set by the timer in onEachPopUp when a menu had to be closed by force. Tests check it
    // because such a closing otherwise looks like the user pressing Escape.
    bool popUpTimedOut = false;
};

TEST_F(Menus, IdsCountFromTheirRoot) {
    start();
    {
        PopupMenu popup;
        // A pop-up is a root of its own, so its count starts at 40000 whatever the bar has given
        // out.
        EXPECT_EQ(popup.insertItem("一", {}).id, 40000);
        EXPECT_EQ(popup.insertItem("二", {}).id, 40001);
    }
    auto& bar = WindowMenuManager::get();
    // The top menus share the bar's single count: menu 0 takes 40000 and menu 3 goes on with
    // 40001. The two ids used by the pop-up above do not matter here.
    EXPECT_EQ(bar.topMenu(0).insertItem("一", {}).id, 40000);
    EXPECT_EQ(bar.topMenu(3).insertItem("二", {}).id, 40001);
    // Emptying the menus keeps the ids taken.
    bar.clearMenus();
    EXPECT_EQ(bar.topMenu(0).insertItem("三", {}).id, 40002);
}

TEST_F(Menus, ItemListsShowNumberedEntriesWithinTheirReservedIds) {
    start();
    auto& bar = WindowMenuManager::get();
    std::vector<int> chosen;
    std::vector<std::string> entries{"a.lmp", "b_c.lmp", "d.lmp"};
    Window::BaseMenu recent(bar.topMenu(0), "最近");
    // Reserves 50 ids at once, 40000 to 40049, although the provider has only three entries now.
    // The provider reads entries by reference, so the test changes the list simply by assigning to
    // it.
    auto& list = bar.addItemList(std::make_unique<WindowMenu::ItemList>(
        recent, 50, [&](int k) { chosen.push_back(k); }, [&] { return entries; }));
    // An item inserted after the list gets the first id behind the whole reserved block, not the
    // one behind the entries shown.
    const MenuItemRef after = bar.topMenu(0).insertItem("後", {});
    EXPECT_EQ(list.firstId(), 40000);
    EXPECT_EQ(after.id, 40050);

    // Asks the provider again and rebuilds the entries, as happens before a menu is shown.
    bar.refreshMenus();
    // The underscore before the number makes it a mnemonic. An underscore within the name is
    // doubled, so GTK shows it instead of taking the next letter as a mnemonic: b_c.lmp becomes
    // b__c.lmp.
    const std::vector<std::string> labels{"_1 a.lmp", "_2 b__c.lmp", "_3 d.lmp"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Window::menuItemLabel({recent.menu(), 40000 + k}), labels[static_cast<std::size_t>(k)]);
        gtk_menu_item_activate(GTK_MENU_ITEM(Window::findMenuItem(recent.menu(), 40000 + k)));
    }
    // The id is reserved but has no entry, so no item may exist for it.
    EXPECT_EQ(Window::findMenuItem(recent.menu(), 40003), nullptr);
    // The callback gets a position counted from 0, while the label counts from 1.
    EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2}));

    // A provider answering more than the reserved count: only the reserved ids are used.
    entries.assign(60, "x");
    TestSupport::CapturedLog captured;
    bar.refreshMenus();
    // 60 entries meet 50 ids. The last one used is 40049, since 40050 already belongs to the item
    // after the list.
    EXPECT_NE(Window::findMenuItem(recent.menu(), 40049), nullptr);
    EXPECT_EQ(Window::findMenuItem(recent.menu(), 40050), nullptr);
    EXPECT_EQ(g_list_length(gtk_container_get_children(GTK_CONTAINER(recent.menu()))), 50u);
    EXPECT_EQ(captured.find("WARN", "Window::WindowMenu::ItemList::updateItemList").size(), 1u);

    // A registered list is no longer rebuilt.
    entries = {"p", "q"};
    // Registering turns the present entries into lasting commands. The labels lose their numbers,
    // and later refreshes leave them alone, so an id goes on meaning the same entry.
    list.registerShortcuts(bar.topMenu(0));
    EXPECT_EQ(Window::menuItemLabel({recent.menu(), 40000}), "p");
    entries = {"r"};
    bar.refreshMenus();
    EXPECT_EQ(Window::menuItemLabel({recent.menu(), 40000}), "p");
    EXPECT_NE(Window::findMenuItem(recent.menu(), 40001), nullptr);
    // The command's name is made from the top menu's caption and the entry, and the last entry is
    // registered last.
    EXPECT_NE(Window::ShortcutTable::get().shortcuts().back().name.find("ファイル:q"), std::string::npos);
}

TEST_F(Menus, KeyTextsAndMnemonics) {
    start();
    auto& menu = WindowMenuManager::get().topMenu(1);
    const MenuItemRef item = menu.insertItem("元に戻す(&U)", {});
    // The steps build on one another, so their order matters. An item's text is its label, a tab
    // and its key. "key" exchanges only the part behind the tab, and "text" only the part before
    // it. An empty key removes the tab too.
    const struct {
        const char* action;
        const char* argument;
        const char* text;
        const char* key;
    } steps[] = {
        {"key", "Ctrl+Z", "元に戻す(&U)\tCtrl+Z", "Ctrl+Z"},
        {"key", "Ctrl+Y", "元に戻す(&U)\tCtrl+Y", "Ctrl+Y"},
        {"text", "やり直す(&R)", "やり直す(&R)\tCtrl+Y", "Ctrl+Y"},
        {"key", "", "やり直す(&R)", ""},
        {"text", "A&&B_C", "A&&B_C", ""},
    };
    for (const auto& step : steps) {
        // Compared as a std::string, because comparing two char pointers would compare addresses.
        if (std::string(step.action) == "key")
            WindowMenu::setItemText(item.menu, item.id, step.argument);
        else
            WindowMenu::replaceItemText(item.menu, item.id, step.argument);
        EXPECT_EQ(Window::menuItemText(item), step.text) << step.argument;
        EXPECT_EQ(Window::menuItemKey(item), step.key) << step.argument;
    }
    // In the source form && stands for one literal ampersand, while GTK needs a literal underscore
    // doubled. So A&&B_C becomes A&B__C.
    EXPECT_EQ(Window::menuItemLabel(item), "A&B__C");
    EXPECT_EQ(Window::toMnemonic("開く(&O)..."), "開く(_O)...");
}

TEST_F(Menus, CallbacksGreyCheckAndRetitleEachTimeATopMenuOpens) {
    start();
    auto& bar = WindowMenuManager::get();
    auto& menu = bar.topMenu(2);
    int runs = 0;
    // These three values are read by the callbacks through references. Changing them does nothing
    // to the item until the menu is opened again.
    bool enabled = false;
    bool checked = true;
    std::string title = "表示A";
    const MenuItemRef item = menu.insertItem("表示", [&] { ++runs; });
    // Sets the key part of the text. The title callback must leave it in place, which is why F5 is
    // expected behind both titles.
    WindowMenu::setItemText(item.menu, item.id, "F5");
    bar.registerEnableState(item, [&] { return enabled; });
    bar.registerCheckState(item, [&] { return checked; });
    bar.registerTextState(item, [&] { return title; });
    GtkWidget* widget = Window::findMenuItem(item.menu, item.id);

    // Opened by a real click, so the callbacks have to run on the way to showing the menu, without
    // a refresh asked for by the test.
    click(menu.parentItem());
    ASSERT_TRUE(pumpUntil([&] { return isOpen(menu.menu()); }));
    EXPECT_FALSE(Window::isMenuItemEnabled(item));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    EXPECT_EQ(Window::menuItemText(item), "表示A\tF5");
    // A greyed item cannot be chosen.
    click(widget);
    // Gives a wrongly accepted click time to run the handler before the count is checked.
    pump(200);
    EXPECT_EQ(runs, 0);
    xdotool("key Escape");
    ASSERT_TRUE(pumpUntil([&] { return !isOpen(menu.menu()); }));

    // Changed while the menu is closed, so only a fresh run of the callbacks at the next opening
    // can show them.
    enabled = true;
    checked = false;
    title = "表示B";
    click(menu.parentItem());
    ASSERT_TRUE(pumpUntil([&] { return isOpen(menu.menu()); }));
    EXPECT_TRUE(Window::isMenuItemEnabled(item));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    EXPECT_EQ(Window::menuItemText(item), "表示B\tF5");
    // The item is unchecked at this point. GTK would switch a check item on when it is activated,
    // so the mark checked below shows whether that was undone.
    click(widget);
    ASSERT_TRUE(pumpUntil([&] { return runs == 1; }));
    // Choosing an item leaves its mark to the check callback.
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
}

TEST_F(Menus, APopUpRunsAfterCloseThenTheChosenHandler) {
    start();
    std::vector<std::string> calls;
    // Both flags start as the opposite of what is expected, so a callback that never ran cannot
    // pass the checks.
    bool flagInHandler = false;
    bool flagAfterClose = true;
    bool choose = false;
    // Builds a new pop-up for each right click. The test's variables are captured by reference and
    // have to stay alive over both rounds.
    control->contextMenu = [&] {
        PopupMenu popup;
        popup.insertItem("切り取り", [&] {
            calls.push_back("cut");
            flagInHandler = PopupMenu::popupActive();
        });
        popup.insertItem("コピー", [&] { calls.push_back("copy"); });
        popup.show([&] {
            calls.push_back("afterClose");
            flagAfterClose = PopupMenu::popupActive();
        });
    };
    onEachPopUp([&](GtkWidget* menu) {
        // A press that reaches the window meanwhile finds no object.
        Window::InputMessage press;
        // 60,60 lies on the control, so a press that was let through would add "leftDown" to the
        // log. The count at the end of the test must be 0.
        press.kind = Window::InputKind::LeftDown;
        press.x = 60;
        press.y = 60;
        Window::WindowMouseService::get().dispatchMessage(press);
        // Read when the menu is up, so the same action serves the round that closes the menu and
        // the round that picks from it.
        if (choose)
            clickItem(menu, 0);
        else
            X::run("xdotool key Escape");
    });
    // 20 pixels inside the control's corner at 50,50, given in screen coordinates for xdotool.
    const int pressX = originX + 70;
    const int pressY = originY + 70;
    xdotool(System::format("mousemove %d %d click 3", pressX, pressY));
    ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); })) << ::testing::PrintToString(log);
    EXPECT_FALSE(popUpTimedOut);
    // Closing with Escape still runs the function given to show(), but no item's handler.
    EXPECT_EQ(calls, std::vector<std::string>{"afterClose"});
    // The pop-up no longer counts as active when this function runs. During a chosen item's
    // handler it does, as the second round checks.
    EXPECT_FALSE(flagAfterClose);
    // The pop-up keeps the place of the press in screen coordinates, not in those of the drawing
    // area.
    EXPECT_EQ(PopupMenu::popupX(), pressX);
    EXPECT_EQ(PopupMenu::popupY(), pressY);

    calls.clear();
    choose = true;
    xdotool(System::format("mousemove %d %d click 3", pressX, pressY));
    // Waits for both calls, since the handler comes after the closing function and a single call
    // would be too early to judge.
    ASSERT_TRUE(pumpUntil([&] { return calls.size() == 2; })) << ::testing::PrintToString(calls);
    EXPECT_FALSE(popUpTimedOut);
    EXPECT_EQ(calls, (std::vector<std::string>{"afterClose", "cut"}));
    EXPECT_TRUE(flagInHandler);
    EXPECT_FALSE(PopupMenu::popupActive());
    EXPECT_EQ(std::count(log.begin(), log.end(), "leftDown"), 0) << ::testing::PrintToString(log);
}

// The running editor's PNG saver asks for its kind with a pop-up menu of two radio items.
TEST_F(Menus, ThePngSaverChoosesItsKindFromAPopUp) {
    start();
    // The saver is found by its position in the list. If the order of the output plug-ins changes,
    // the cast gives null and the next line reports it.
    auto* png = dynamic_cast<Plugin::PngFileSave*>(Plugin::OutputService::get().plugins().at(1).get());
    ASSERT_NE(png, nullptr);
    // Starts from the first kind, so that picking the second one is a visible change.
    png->transparent = 1;
    struct Shown {
        std::string label;
        bool radio;
        bool checked;
    };
    std::vector<Shown> shown;
    const char* action = "choose";
    onEachPopUp([&](GtkWidget* menu) {
        // Emptied for each pop-up, because showSetting() is called twice and the size is checked
        // after each.
        shown.clear();
        // The pop-up is its own root, so its two items have the first two ids.
        for (int id : {40000, 40001}) {
            GtkWidget* item = Window::findMenuItem(menu, id);
            ASSERT_NE(item, nullptr);
            shown.push_back({Window::menuItemLabel({menu, id}),
                             bool(gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item))),
                             Window::isMenuItemChecked({menu, id})});
        }
        if (std::string(action) == "choose")
            clickItem(menu, 1);
        else
            X::run("xdotool key Escape");
    });
    // The menu opens and closes within this call, so the results can be checked straight
    // afterwards. The action above runs from the timer in the meantime.
    png->showSetting();
    EXPECT_FALSE(popUpTimedOut);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].label, "PNGファイル(透過付き)");
    EXPECT_EQ(shown[1].label, "PNGファイル(透過無し)");
    EXPECT_TRUE(shown[0].radio && shown[1].radio);
    EXPECT_TRUE(shown[0].checked);
    EXPECT_FALSE(shown[1].checked);
    EXPECT_EQ(png->transparent, 0);
    EXPECT_EQ(png->getSettingText(), "PNGファイル(透過無し)");

    // Closing without a choice keeps the kind; the mark follows the current one.
    action = "close";
    png->showSetting();
    EXPECT_FALSE(popUpTimedOut);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[0].checked);
    EXPECT_TRUE(shown[1].checked);
    EXPECT_EQ(png->transparent, 0);
}

TEST_F(Menus, KeysRunTheCommandsKeyboardIniBinds) {
    start([](const TestSupport::DataFolder& data) {
        // 24659 is 0x6053: 0x4000 for Ctrl, 0x2000 for Shift and 0x53 for S. The file has to exist
        // before start-up for the binding to be known when the item is registered.
        data.write("keyboard.ini", "[shortcut.0]\r\nname=ファイル:保存\r\ncode=24659\r\n");
    });
    auto& file = WindowMenuManager::get().topMenu(0);
    int saves = 0;
    const MenuItemRef item = file.insertItem("保存", [&] { ++saves; });
    // The default given here is Ctrl+S. The code from keyboard.ini for the same name wins, as the
    // item's key text shows.
    file.registerShortcut(item, 0x4053);
    EXPECT_EQ(Window::menuItemKey(item), "Ctrl+Shift+S");

    xdotool("key ctrl+shift+s");
    ASSERT_TRUE(pumpUntil([&] { return saves == 1; }));
    // With a focused control the control gets the key instead.
    Window::WindowMouseService::get().takeFocus(*control);
    xdotool("key ctrl+shift+s");
    // Nothing is expected to happen to the counter, so there is no condition to wait for, only
    // time for a wrong run to show.
    pump(200);
    EXPECT_EQ(saves, 1);
    ASSERT_FALSE(log.empty());
    // The control is told the bare key, 0x53 or 83, without the bits for Ctrl and Shift.
    EXPECT_EQ(log.back(), "keyDown 83");
}

TEST_F(Menus, AnAltShortcutDoesNotOpenTheMenuItsLetterNames) {
    start([](const TestSupport::DataFolder& data) {
        // The translations give the first two menus the mnemonics F and E. Alt+F thus has two
        // possible meanings, the menu and the command registered below.
        data.write("Language/English.lml2", "[Menu]\r\nファイル=&File\r\n編集=&Edit\r\n");
        data.write("lumora2.ini", "[Translate]\r\nLanguage=English\r\n");
    });
    auto& bar = WindowMenuManager::get();
    int runs = 0;
    const MenuItemRef item = bar.topMenu(3).insertItem("設定", [&] { ++runs; });
    bar.topMenu(3).registerShortcut(item, 0x1046); // Alt+F
    xdotool("key alt+f");
    ASSERT_TRUE(pumpUntil([&] { return runs == 1; }));
    // Leaves time for the menu to open wrongly after the command has already run.
    pump(200);
    EXPECT_FALSE(isOpen(bar.topMenu(0).menu()));
    // A letter no command takes still opens its menu.
    xdotool("key alt+e");
    EXPECT_TRUE(pumpUntil([&] { return isOpen(bar.topMenu(1).menu()); }));
    xdotool("key Escape");
}

TEST_F(Menus, TheProgramShowsTheTranslatedCaptionsAndWritesNoKeyboardFileAtExit) {
    // The language file below translates only the first and third captions. The others must keep
    // their source text.
    const char* expected[] = {"_File", "編集", "_View", "設定", "その他"};
    std::filesystem::path keyboard;
    start([&](const TestSupport::DataFolder& data) {
        data.write("Language/English.lml2", "[Menu]\r\nファイル=&File\r\n表示=&View\r\n");
        data.write("lumora2.ini", "[Translate]\r\nLanguage=English\r\n");
        // Noted during start-up, because the file is looked for after the program object has been
        // destroyed.
        keyboard = data.path() / "keyboard.ini";
    });
    GtkWidget* bar = Window::WindowService::get().menuBar();
    GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
    ASSERT_EQ(g_list_length(items), 5u);
    int index = 0;
    for (GList* item = items; item; item = item->next) EXPECT_EQ(caption(GTK_WIDGET(item->data)), expected[index++]);
    g_list_free(items);
    // Gives the program a shortcut with a key of its own, so the check at the end covers a table
    // that is not empty.
    WindowMenuManager::get().topMenu(0).registerShortcut(WindowMenuManager::get().topMenu(0).insertItem("新規", {}),
                                                         0x404E);
    // Ends the program early, in the same order as TearDown. The resets there then find empty
    // pointers and do nothing.
    control.reset();
    program.reset();
    EXPECT_FALSE(std::filesystem::exists(keyboard));
}

// The program's own menu bar parts.
class MenuBarParts : public X::DisplayTest {
protected:
    // "name" per item, "-" per separator, "[name: n]" per submenu with its item count.
    static std::string outline(GtkWidget* menu) {
        // Turns a menu into one line for comparison: two items with a separator between them and a
        // submenu of three give "A - B [C: 3]". A submenu is shown by its count alone, and its
        // entries are not listed.
        std::string out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* child = children; child; child = child->next) {
            auto* item = GTK_WIDGET(child->data);
            if (!out.empty()) out += " ";
            // Tested before anything else, since a separator is a menu item too and would
            // otherwise be written as an item without a label.
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                out += "-";
                continue;
            }
            if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
                GList* entries = gtk_container_get_children(GTK_CONTAINER(sub));
                out += "[" + std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) + ": " +
                       std::to_string(g_list_length(entries)) + "]";
                g_list_free(entries);
                continue;
            }
            out += labelOf(item);
        }
        g_list_free(children);
        return out;
    }
    static std::string labelOf(GtkWidget* item) {
        // Reads only the label part, so keys do not appear in an outline. An item without such a
        // label gives an empty string.
        GtkWidget* label = Window::menuItemTextLabel(item);
        return label ? gtk_label_get_label(GTK_LABEL(label)) : "";
    }
    // Finds the first command with exactly this name, or null. The pointer leads into the table's
    // own entry, so use it only while the table stays unchanged.
    static const Window::Shortcut* command(const std::string& name) {
        for (const auto& shortcut : Window::ShortcutTable::get().shortcuts())
            if (shortcut.name == name) return &shortcut;
        return nullptr;
    }
};

TEST_F(MenuBarParts, TheFileMenuListsItsItemsWithTheirKeysAndTheEditMenuItsUndoAndRedo) {
    TestSupport::InProcessProgram program;
    auto& bar = WindowMenuManager::get();
    // The number of savers depends on the program, so the outline below is built with the count
    // found here.
    const std::size_t savers = Plugin::OutputService::get().plugins().size();
    ASSERT_GT(savers, 0u);
    EXPECT_EQ(outline(bar.topMenu(0).menu()), "プロジェクトを新規作成 プロジェクトを開く [最近使ったプロジェクト: 0] "
                                              "[バックアップしたプロジェクト: 0] - プロジェクトを保存 "
                                              "プロジェクトを別名で保存 - [ファイル出力: " +
                                                  std::to_string(savers) + "] - プロジェクトを保存して終了 終了");
    struct Case {
        const char* name;
        int key;
    };
    // The high bits are modifiers, 0x4000 for Ctrl and 0x2000 for Shift, and the low byte is the
    // key. 0x605A is therefore Ctrl+Shift+Z, and 0 means no key.
    const Case cases[] = {
        {"ファイル:プロジェクトを新規作成", 0x404E},
        {"ファイル:プロジェクトを開く", 0x404F},
        {"ファイル:プロジェクトを保存", 0x4053},
        {"ファイル:プロジェクトを別名で保存", 0x6053},
        {"ファイル:プロジェクトを保存して終了", 0},
        {"ファイル:終了", 0},
        {"編集:元に戻す", 0x405A},
        {"編集:やり直し", 0x605A},
    };
    for (const Case& c : cases) {
        const Window::Shortcut* found = command(c.name);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->defaultCode, c.key) << c.name;
        // A command has to be tied to a menu item, since the item is what runs it.
        EXPECT_NE(found->menu, nullptr) << c.name;
    }
    // Each saver is a command of its own without a key, named by its plain name.
    for (const auto& saver : Plugin::OutputService::get().plugins()) {
        const Window::Shortcut* found = command("ファイル:" + saver->name);
        ASSERT_TRUE(found) << saver->name;
        EXPECT_EQ(found->defaultCode, 0);
    }
    // Nothing to undo at the start: both items are greyed when the menu opens.
    bar.refreshMenus();
    const std::string edit = outline(bar.topMenu(1).menu());
    // The spaces and separators are part of the search, so the two items must form a group of
    // their own.
    EXPECT_NE(edit.find(" - 元に戻す やり直し - "), std::string::npos) << edit;
    for (const char* name : {"編集:元に戻す", "編集:やり直し"}) {
        const Window::Shortcut* item = command(name);
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(Window::isMenuItemEnabled({item->menu, item->menuItemId})) << name;
    }
}

TEST_F(MenuBarParts, TheRecentProjectsListShowsUpToFiftyNumberedEntriesNewestFirst) {
    TestSupport::InProcessProgram program;
    auto& bar = WindowMenuManager::get();
    auto& history = System::Service<Edit::EditService>::get().projectHistory;
    history.maximum = 50; // "HistoryFileMax" at its highest
    // Ten more than fit. The oldest, p1 to p10, drop out, so entry 0 is p60 and entry 49 is p11.
    for (int k = 1; k <= 60; ++k) history.add("/projects/p" + std::to_string(k) + ".lmp2");
    bar.refreshMenus();
    GList* top = gtk_container_get_children(GTK_CONTAINER(bar.topMenu(0).menu()));
    // The submenu is the third child of the file menu, after the items for a new project and for
    // opening one.
    GtkWidget* recent = gtk_menu_item_get_submenu(GTK_MENU_ITEM(g_list_nth_data(top, 2)));
    g_list_free(top);
    ASSERT_TRUE(recent);
    GList* entries = gtk_container_get_children(GTK_CONTAINER(recent));
    ASSERT_EQ(g_list_length(entries), 50u);
    EXPECT_EQ(labelOf(GTK_WIDGET(g_list_nth_data(entries, 0))), "_1 /projects/p60.lmp2");
    EXPECT_EQ(labelOf(GTK_WIDGET(g_list_nth_data(entries, 49))), "_50 /projects/p11.lmp2");
    g_list_free(entries);
}

// The visible file chooser, or null.
GtkWidget* openFileChooser() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    // The list is the caller's to free, the windows in it are not.
    g_list_free(toplevels);
    return found;
}

// Runs a menu-bound command as choosing its item would.
void runCommand(const Window::Shortcut& shortcut) {
    // Looks the item up by id in the command's menu, so the command must be bound to one. A failed
    // ASSERT leaves only this function.
    GtkWidget* item = Window::findMenuItem(shortcut.menu, shortcut.menuItemId);
    ASSERT_NE(item, nullptr) << shortcut.name;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
}

TEST_F(MenuBarParts, AfterALanguageChangeTheBarIsTranslatedOnceAndAKeyboardIniKeyStillRunsItsItem) {
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("Language/English.lml2", "[Menu]\r\nファイル=&File\r\nプロジェクトを保存=&Save\r\n");
        // F9 for the save item, stored under its source name.
        data.write("keyboard.ini", "[shortcut.0]\r\nname=ファイル:プロジェクトを保存\r\ncode=120\r\n");
    });
    auto& bar = WindowMenuManager::get();
    auto& translate = Translate::TranslateService::get();
    // Choosing the language and applying it are separate calls. The bar is expected to be
    // translated after the second.
    translate.setLanguage("English");
    translate.applyLanguage();

    GList* captions = gtk_container_get_children(GTK_CONTAINER(Window::WindowService::get().menuBar()));
    EXPECT_EQ(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(captions->data))), "_File");
    g_list_free(captions);
    const std::string file = outline(bar.topMenu(0).menu());
    // rfind with position 0 tests whether the text starts with these items, which have no
    // translation and keep their source names.
    EXPECT_EQ(file.rfind("プロジェクトを新規作成 プロジェクトを開く ", 0), 0u) << file;
    EXPECT_NE(file.find(" _Save "), std::string::npos) << file;
    // Each command once, under its source name, with the key keyboard.ini gave it.
    int saves = 0;
    // Applying a language must not register the commands a second time, or one key would have two
    // entries.
    for (const auto& shortcut : Window::ShortcutTable::get().shortcuts())
        if (shortcut.name == "ファイル:プロジェクトを保存") ++saves;
    EXPECT_EQ(saves, 1);
    const Window::Shortcut* save = command("ファイル:プロジェクトを保存");
    ASSERT_TRUE(save);
    // 120 from keyboard.ini is 0x78, F9 without modifiers. The default is kept beside it and stays
    // Ctrl+S.
    EXPECT_EQ(save->code, 0x78);
    EXPECT_EQ(save->defaultCode, 0x4053);

    auto& edit = System::Service<Edit::EditService>::get();
    // With a path set the save can write straight to the file, and its appearance proves that F9
    // ran the item.
    edit.project.path = (program.data().path() / "saved.lmp2").string();
    // This fixture has no start() of its own, so the window is given the focus here before the key
    // is sent.
    const unsigned long xid = X::findMainWindow(getpid(), 5000);
    X::run("xdotool windowfocus --sync " + std::to_string(xid));
    pump(100);
    X::run("xdotool key F9");
    EXPECT_TRUE(pumpUntil([&] { return std::filesystem::exists(edit.project.path); }));
}

// Exists only to be registered and looked for in the menu. It creates no output file and returns
// null instead.
class LateSaver : public Plugin::OutputPlugin {
public:
    LateSaver()
        : OutputPlugin("後から来た出力", {{"Late (*.late)", "*.late"}}, "", Plugin::OutputPlugin::builtinFlag) {}
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService&) override { return {}; }
};

TEST_F(MenuBarParts, SaversAddedAfterStartUpAreNotListed) {
    TestSupport::InProcessProgram program;
    auto& bar = WindowMenuManager::get();
    auto& savers = Plugin::OutputService::get();
    // Counted before the registration, because the submenu must still show this number after the
    // refresh.
    const std::size_t before = savers.plugins().size();
    ASSERT_TRUE(savers.registerPlugin<LateSaver>());
    ASSERT_EQ(savers.plugins().size(), before + 1);
    bar.refreshMenus();
    const std::string file = outline(bar.topMenu(0).menu());
    EXPECT_NE(file.find("[ファイル出力: " + std::to_string(before) + "]"), std::string::npos) << file;
    EXPECT_EQ(command("ファイル:後から来た出力"), nullptr);
}

TEST_F(MenuBarParts, SaveAndExitWithoutAPathShowsTheSaveDialogThenTheCloseQuestion) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    ASSERT_TRUE(edit.project.path.empty());
    std::vector<std::string> steps;
    // Refused, so that the window stays for the test's end.
    Window::WindowService::get().setCloseConfirmation([&] {
        steps.push_back("close question");
        return false;
    });
    // The user cancels the save dialog.
    const guint source = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            if (GtkWidget* chooser = openFileChooser()) {
                static_cast<std::vector<std::string>*>(data)->push_back("save dialog");
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            }
            return G_SOURCE_CONTINUE;
        },
        &steps);
    const Window::Shortcut* saveAndExit = command("ファイル:プロジェクトを保存して終了");
    ASSERT_TRUE(saveAndExit);
    runCommand(*saveAndExit);
    EXPECT_TRUE(pumpUntil([&] { return steps.size() >= 2; }));
    // The timer holds a pointer to steps and would go on firing, so it has to be removed before
    // that vector goes out of scope.
    g_source_remove(source);
    EXPECT_EQ(steps, (std::vector<std::string>{"save dialog", "close question"}));
    // A cancelled dialog leaves the project without a path, and the close question is asked
    // nevertheless.
    EXPECT_TRUE(edit.project.path.empty());
}

// The effect block's switch button as the program fills it: a filter's siblings of its label, the
// current one checked, and a pick replacing it in place as one undo step.
TEST_F(MenuBarParts, TheSwitchMenuReplacesAFilterWithASiblingOfItsLabel) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& undo = Undo::UndoService::get();
    Edit::EditCommand(edit).createObject("図形", 0, 0);
    const auto object = edit.getCurrentScene()->focusObject;
    ASSERT_TRUE(object);
    // Added behind the two effects the new object already has, so the filter to be replaced is at
    // index 2.
    Edit::EditCommand(edit, object).setEffect("座標", nullptr, false);
    const auto names = [&] {
        std::string text;
        for (const auto& effect : object->effects) text += std::string(effect->name) + " ";
        return text;
    };
    ASSERT_EQ(names(), "図形 標準描画 座標 ");
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    ASSERT_TRUE(panel);
    const auto& build = panel->seams.effectSwitch;
    ASSERT_TRUE(build);
    Window::RootMenu root(gtk_menu_new());
    // A new GTK menu has a floating reference. Sinking it makes the test the owner, and the unref
    // at the end gives it back.
    g_object_ref_sink(root.menu());
    {
        // The builder's menu is needed only for filling. The items and their commands belong to
        // the root and remain usable after this block.
        Window::BaseMenu menu(root);
        build(menu, object, *object->effects[2], 3);
    }
    std::vector<std::string> labels;
    int checkedCount = 0;
    GList* items = gtk_container_get_children(GTK_CONTAINER(root.menu()));
    for (GList* item = items; item; item = item->next) {
        labels.push_back(labelOf(GTK_WIDGET(item->data)));
        if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item->data))) {
            ++checkedCount;
            EXPECT_EQ(labels.back(), "座標");
        }
    }
    g_list_free(items);
    EXPECT_EQ(checkedCount, 1);
    const auto scale = std::find(labels.begin(), labels.end(), "拡大率");
    ASSERT_NE(scale, labels.end()) << ::testing::PrintToString(labels);
    // A filter with a different label must not be offered.
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "ぼかし"), labels.end());
    // Read before the pick, so it shows that the steps above could already be undone and that the
    // pick was not the first.
    const bool hadUndo = undo.canUndo();
    // Ids follow the order of the items, so an entry's position plus the first id gives its
    // command. The third entry, for example, has firstCommandId + 2.
    EXPECT_TRUE(root.runCommand(Window::RootMenu::firstCommandId + static_cast<int>(scale - labels.begin())));
    EXPECT_EQ(names(), "図形 標準描画 拡大率 ");
    EXPECT_TRUE(hadUndo);
    // A single undo has to bring the old filter back to its place. Were the pick recorded as a
    // removal and an addition, one undo would leave the list half changed.
    undo.undo();
    EXPECT_EQ(names(), "図形 標準描画 座標 ");
    g_object_unref(root.menu());
}

} // namespace
