// Dialogs under a real X server, driven from outside with xdotool as a user would.
#include "foundation/format.h"
#include "platform/gtk/termination_signals.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Blocks until xdotool has finished. The arguments go through the shell, so special characters
// need quoting by the caller. Output and exit status are dropped, so a failed action shows only in
// what the test expects afterwards.
void xdo(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// Focuses the shown dialog of that title.
void focusDialog(const std::string& title) {
    // The search waits for a visible window, so the user's thread may start before create() has
    // opened the dialog. The title is read as a regular expression, and the anchors make it match
    // as a whole.
    xdo("search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync");
}

// The user's actions on their own thread while the dialog's loop runs on the test's; joined when
// it goes.
class User {
public:
    explicit User(std::function<void()> actions) : thread_(std::move(actions)) {}
    // Blocks until the actions have ended. Whatever they capture by reference must therefore be
    // declared before the User, and results are read only after its scope closes.
    ~User() { thread_.join(); }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

private:
    std::thread thread_;
};

// A text handed from the dialog's thread to the user's.
class Handover {
public:
    void set(std::string text) {
        {
            // The lock is released before the notification, so the woken thread does not run
            // straight into a held mutex.
            std::lock_guard lock(mutex_);
            text_ = std::move(text);
            set_ = true;
        }
        changed_.notify_all();
    }
    bool isSet() {
        std::lock_guard lock(mutex_);
        return set_;
    }
    // Empty after ten seconds without it.
    std::string wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers a text that was set before the wait began as well as spurious
        // wake-ups.
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return set_; });
        return text_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool set_ = false;
};

// Records the commands and field changes that reach the dialog.
class RecordingDialog : public Dialog::DialogTemplate {
public:
    explicit RecordingDialog(std::string name) { title = std::move(name); }
    // Only observes: by returning false it leaves the dialog's own handling in force, so Enter can
    // still confirm in the tests below. Every message that is not a command counts as a change.
    bool procMessage(GtkWidget*, const Dialog::DialogMessage& message) override {
        if (message.kind == Dialog::DialogMessage::Kind::Command)
            commands.push_back(message.id);
        else
            ++changes;
        return false;
    }
    std::vector<int> commands;
    int changes = 0;
};

// The middle of a widget on the screen, as xdotool's "mousemove" takes it.
std::string screenMiddle(GtkWidget* widget) {
    int x = 0;
    int y = 0;
    // A widget without a window of its own, such as a button, has its allocation measured from the
    // surrounding window, so the two positions are added. With the origin at 100, 50 and an
    // allocation of 80 x 20 at 200, 100 the result is "340 160".
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return System::format("%d %d", x + allocation.x + allocation.width / 2, y + allocation.y + allocation.height / 2);
}

struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Needs a window that is already realized, so it is called from a watcher while the dialog is
// open.
Place placeOf(GtkWidget* window) {
    Place place;
    GdkWindow* gdk = gtk_widget_get_window(window);
    gdk_window_get_origin(gdk, &place.x, &place.y);
    place.width = gdk_window_get_width(gdk);
    place.height = gdk_window_get_height(gdk);
    return place;
}

class DialogGui : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, so a machine without a display or xdotool
        // reports skipped tests, not failed ones.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    }
    void TearDown() override {
        // The hooks are static and can hold references to a finished test's locals, so they must
        // not survive into the next test.
        Dialog::DialogTemplate::onShown = nullptr;
        Window::PopupMenu::onShown = nullptr;
        Window::ToolTips::hide();
    }
};

// Enter confirms only a dialog without an OK button; Escape cancels any.
TEST_F(DialogGui, EnterAndEscapeAnswerAsTheOkButtonModeSays) {
    struct Case {
        const char* name;
        int fields;
        int mode;
        const char* key;
        bool hasOk;
        bool confirmed;
    };
    // Two fields would normally bring an OK button; mode 2 suppresses it, so in "TwoModeTwoEnter"
    // the Enter key confirms again.
    const Case cases[] = {
        {"OneEnter", 1, 0, "Return", false, true},
        {"TwoModeTwoEnter", 2, 2, "Return", false, true},
        {"OneEscape", 1, 0, "Escape", false, false},
        {"TwoEscape", 2, 0, "Escape", true, false},
    };
    for (const auto& c : cases) {
        RecordingDialog dialog(c.name);
        dialog.okButtonMode = c.mode;
        auto* first = dialog.addItemInteger("値", 5, 0, 100);
        if (c.fields > 1) dialog.addItemText("text", false);
        bool confirmed = false;
        {
            User user([&] {
                focusDialog(c.name);
                // Selecting everything first makes the typed 42 replace the 5 instead of being
                // added to it.
                xdo("key ctrl+a");
                xdo("type 42");
                xdo(std::string("key ") + c.key);
            });
            // Runs the dialog's loop on this thread and returns once the dialog is answered, while
            // the user's thread sends the keys.
            confirmed = dialog.create();
        }
        EXPECT_EQ(dialog.hasOkButton, c.hasOk) << c.name;
        EXPECT_EQ(confirmed, c.confirmed) << c.name;
        if (c.confirmed) {
            EXPECT_EQ(first->value, 42) << c.name;
        }
        EXPECT_GT(dialog.changes, 0) << c.name << ": typing reaches procMessage";
    }
}

// With an OK button Enter does nothing (the dialog hears it and stays); the OK button submits.
TEST_F(DialogGui, WithAnOkButtonEnterDoesNothingAndOkConfirms) {
    RecordingDialog dialog("OkTwo");
    auto* width = dialog.addItemInteger("幅", 10, 0, 100);
    dialog.addItemNameText("名前", "abc");
    // The button has a position only once the dialog is shown, and it is measured on the dialog's
    // thread so that the user's thread makes no GTK calls.
    Handover okPoint;
    TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
        okPoint.set(screenMiddle(TestSupport::findDialogButton(shown.window(), "OK")));
        return false;
    });
    bool confirmed = false;
    {
        User user([&] {
            focusDialog("OkTwo");
            xdo("key ctrl+a");
            xdo("type 77");
            // Enter goes out before the click, so the click can confirm only if the dialog has
            // survived the key.
            xdo("key Return");
            const std::string point = okPoint.wait();
            xdo("mousemove " + point + " click 1");
        });
        confirmed = dialog.create();
    }
    EXPECT_TRUE(dialog.hasOkButton);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(width->value, 77);
    // Exactly one entry: the Enter key is reported as a command, while the click on OK is not
    // recorded here.
    EXPECT_EQ(dialog.commands, (std::vector<int>{Dialog::enterCommand}));
}

// Enter on the focused OK button presses it, as on any button of the desktop.
TEST_F(DialogGui, EnterOnTheFocusedOkButtonConfirms) {
    RecordingDialog dialog("OkFocused");
    auto* width = dialog.addItemInteger("幅", 10, 0, 100);
    dialog.addItemNameText("名前", "abc");
    bool confirmed = false;
    {
        User user([&] {
            focusDialog("OkFocused");
            xdo("key ctrl+a");
            xdo("type 55");
            // The first Tab leads to the name field and the second to the OK button.
            xdo("key Tab");
            xdo("key Tab");
            xdo("key Return");
        });
        confirmed = dialog.create();
    }
    EXPECT_TRUE(dialog.hasOkButton);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(width->value, 55);
    EXPECT_EQ(dialog.commands, (std::vector<int>{})) << "the OK button's own command, not Enter";
}

TEST_F(DialogGui, TheCloseBoxCancels) {
    RecordingDialog dialog("Closed");
    dialog.addItemText("text", false);
    // The watcher's result says whether it wants to be called again: true keeps it looking, false
    // ends it.
    TestSupport::watchDialog([](Dialog::DialogTemplate& shown) {
        gtk_window_close(GTK_WINDOW(shown.window()));
        return false;
    });
    EXPECT_FALSE(dialog.create());
}

// A refused value shows why under its field for three seconds; the dialog stays with the focus.
TEST_F(DialogGui, ARefusedValueKeepsTheDialogAndItsTipGoesAfterThreeSeconds) {
    RecordingDialog dialog("Refused");
    auto* value = dialog.addItemInteger("値", 5, 0, 100);
    struct Seen {
        std::string text;
        bool mapped = false;
        bool focusKept = false;
        Clock::time_point shownAt;
        Clock::time_point hiddenAt;
        bool hidden = false;
    } seen;
    Handover hidden;
    TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
        // The watcher works in two phases. While no text is stored it waits for the tip and
        // records the state of the dialog at that moment; afterwards it waits for the tip to
        // disappear.
        if (seen.text.empty()) {
            if (!Window::ToolTips::shown()) return true;
            seen.text = Window::ToolTips::text();
            seen.shownAt = Clock::now();
            seen.mapped = gtk_widget_get_mapped(shown.window());
            seen.focusKept = gtk_window_get_focus(GTK_WINDOW(shown.window())) == value->control;
            return true;
        }
        if (Window::ToolTips::shown()) return true;
        seen.hiddenAt = Clock::now();
        seen.hidden = true;
        // Escape is pressed only after this handover, so the tip must have gone by itself and not
        // because the dialog closed.
        hidden.set("hidden");
        return false;
    });
    // Starts as true so that the expected false has to come from create().
    bool confirmed = true;
    {
        User user([&] {
            focusDialog("Refused");
            xdo("key ctrl+a");
            xdo("type abc");
            xdo("key Return");
            hidden.wait();
            xdo("key Escape");
        });
        confirmed = dialog.create();
    }
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(seen.text, "値が不正です (0 - 100)");
    EXPECT_TRUE(seen.mapped);
    EXPECT_TRUE(seen.focusKept);
    ASSERT_TRUE(seen.hidden);
    // The appearance is noted only when the watcher next looks, so the measured span can fall
    // short of three seconds; the bound leaves half a second for that.
    EXPECT_GE(seen.hiddenAt - seen.shownAt, std::chrono::milliseconds(2500));
}

// Ctrl+Shift+A is stored with its name; Shift alone changes nothing; Escape (no name) clears it;
// Enter reaches the field instead of confirming the dialog.
TEST_F(DialogGui, TheKeyFieldTakesEveryKey) {
    RecordingDialog dialog("KeyField");
    auto* key = dialog.addItem(std::make_unique<Dialog::DialogItemKeyCode>("キー", 0x70));
    std::vector<std::pair<int, std::string>> seen;
    Handover done;
    TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
        const std::string text = gtk_entry_get_text(GTK_ENTRY(key->control));
        // A pair is stored only when the code or the text differs from the last one, so repeated
        // looks at an unchanged field add nothing.
        if (seen.empty() || seen.back().first != key->code || seen.back().second != text)
            seen.emplace_back(key->code, text);
        // Checked after the recording above, so the state left by the last key is stored before
        // the dialog closes.
        if (!done.isSet()) return true;
        gtk_window_close(GTK_WINDOW(shown.window()));
        return false;
    });
    bool confirmed = true;
    {
        User user([&] {
            focusDialog("KeyField");
            for (const char* press : {"ctrl+shift+a", "shift", "Escape", "Return"}) {
                xdo(std::string("key ") + press);
                // Gives the watcher time to see each state; two quick presses could otherwise fall
                // between two looks and leave a pair out.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            done.set("done");
        });
        confirmed = dialog.create();
    }
    EXPECT_FALSE(confirmed);
    // Before the first key the field shows its old key or, focused, nothing.
    while (!seen.empty() && seen.front().first == 0x70) seen.erase(seen.begin());
    // Four presses leave three pairs, because Shift alone changes neither the code nor the text.
    const std::vector<std::pair<int, std::string>> expected{{0x6041, "Ctrl+Shift+A"}, {0, ""}, {13, "Enter"}};
    EXPECT_EQ(seen, expected);
}

// Without an OK button the dialog opens at the pointer, moved in from the right and bottom edges;
// from a pop-up menu's item it opens where the menu opened.
TEST_F(DialogGui, WithoutAnOkButtonTheDialogOpensAtThePointerOrThePopUpPoint) {
    // Only the width and height are used below, so the edge checks assume that the first monitor
    // starts at 0, 0.
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    // Opens a dialog with a single field, hence without an OK button, and notes its place before
    // closing it, since the window cannot be measured afterwards.
    const auto openAt = [](const char* name) {
        RecordingDialog dialog(name);
        dialog.addItemText("text", false);
        Place place;
        TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
            place = placeOf(shown.window());
            gtk_window_close(GTK_WINDOW(shown.window()));
            return false;
        });
        dialog.create();
        return place;
    };
    xdo("mousemove 500 400");
    const Place atPointer = openAt("AtPointer");
    EXPECT_EQ(atPointer.x, 500);
    EXPECT_EQ(atPointer.y, 400);
    // Five pixels from the corner leave no room for the dialog, so it has to be pulled back in
    // both directions until its edges meet the screen's.
    xdo(System::format("mousemove %d %d", screen.width - 5, screen.height - 5));
    const Place atEdge = openAt("AtEdge");
    EXPECT_EQ(atEdge.x + atEdge.width, screen.width);
    EXPECT_EQ(atEdge.y + atEdge.height, screen.height);

    xdo("mousemove 300 200");
    Place fromMenu;
    {
        Window::PopupMenu menu;
        menu.insertItem("開く", [&] {
            // The pointer has moved on since the menu opened.
            xdo("mousemove 700 600");
            fromMenu = openAt("FromMenu");
        });
        Window::PopupMenu::onShown = [](Window::PopupMenu& shown) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(shown.menu()));
            // This emits the item's signal without closing the menu as a real click would, so the
            // menu is deactivated separately below.
            gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
            // Frees only the list itself; the items still belong to the menu.
            g_list_free(items);
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
        };
        menu.show();
    }
    // The pointer stood at 300, 200 when the menu opened; 700, 600 here would mean that its later
    // position was used.
    EXPECT_EQ(fromMenu.x, 300);
    EXPECT_EQ(fromMenu.y, 200);
}

// A button without a handler shows disabled; one with a handler runs it and the dialog goes on.
TEST_F(DialogGui, ButtonsRunTheirHandlersAndAnEmptyOneIsDisabled) {
    RecordingDialog dialog("Buttons");
    dialog.addItemText("text", false);
    int runs = 0;
    dialog.addButton("実行", [&] { ++runs; });
    dialog.addButton("空", {});
    // Starts as true so that the test fails if the watcher never reads the button's state.
    bool emptySensitive = true;
    TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
        gtk_button_clicked(GTK_BUTTON(TestSupport::findDialogButton(shown.window(), "実行")));
        GtkWidget* empty = TestSupport::findDialogButton(shown.window(), "空");
        emptySensitive = gtk_widget_get_sensitive(empty);
        gtk_button_clicked(GTK_BUTTON(empty));
        gtk_window_close(GTK_WINDOW(shown.window()));
        return false;
    });
    // The handler has run by then, yet the answer comes from closing the window, which counts as
    // cancelled.
    EXPECT_FALSE(dialog.create());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(emptySensitive);
}

// Each field checks the text its control holds when the dialog is submitted; a refusal shows its
// reason under the control.
TEST_F(DialogGui, FieldsCheckTheTextOfTheirControls) {
    struct Case {
        const char* name;
        std::function<Dialog::DialogItem*(Dialog::DialogTemplate&)> add;
        std::string shownAtOpen; // the control's text when the dialog opened
        std::string typed;
        bool accepted;
        std::string tip; // the tooltip after a refusal
        std::function<std::string(Dialog::DialogItem&)> stored;
    };
    // The casts in these readers are unchecked, so each case must pair its field with the reader
    // for that field's class.
    const auto integer = [](Dialog::DialogItem& item) {
        return std::to_string(static_cast<Dialog::DialogItemInteger&>(item).value);
    };
    const auto number = [](Dialog::DialogItem& item) {
        return System::format("%g", static_cast<Dialog::DialogItemNumber&>(item).value);
    };
    const auto text = [](Dialog::DialogItem& item) { return static_cast<Dialog::DialogItemText&>(item).text; };
    // Accepted text is not always stored as typed: "12abc" yields 12 from its leading digits, and
    // " 1.5 " loses its spaces. The value 3.0 is shown as "3" when the dialog opens.
    const Case cases[] = {
        // A range of 0 or more takes nothing but digits into the control: a minus is allowed here.
        {"integer 12abc", [](auto& d) { return d.addItemInteger("値", 7, -5, 100); }, "7", "12abc", true, "", integer},
        {"integer empty", [](auto& d) { return d.addItemInteger("値", 7, 0, 100); }, "7", "", false,
         "値が不正です (0 - 100)", integer},
        {"number 2.5", [](auto& d) { return d.addItemNumber("数", 2.5, 0, 10); }, "2.5", " 1.5 ", true, "", number},
        {"number 3", [](auto& d) { return d.addItemNumber("数", 3.0, 0, 10); }, "3", "abc", false,
         "値が不正です (0 - 10)", number},
        {"name a.b", [](auto& d) { return d.addItemNameText("名前", "ab"); }, "ab", "a.b", false,
         "使用できない文字が含まれています   \\ / :*? \"'<>|%=,.", text},
        {"move 1.5f", [](auto& d) { return d.addItemMoveFrameText("移動量", "5f"); }, "5f", "1.5f", false,
         "値が不正です ", text},
        {"move 5f", [](auto& d) { return d.addItemMoveFrameText("移動量", "1"); }, "1", "5f", true, "", text},
        {"required text", [](auto& d) { return d.addItemText("x", true); }, "x", "", false, "必須項目です ", text},
    };
    for (const auto& c : cases) {
        Dialog::DialogTemplate dialog;
        dialog.title = "Fields";
        Dialog::DialogItem* item = c.add(dialog);
        std::string atOpen;
        bool accepted = false;
        std::string tip;
        // Sets the text and submits within the hook, so no user thread is needed and the whole
        // check is over before the window closes.
        Dialog::DialogTemplate::onShown = [&](Dialog::DialogTemplate& shown) {
            atOpen = gtk_entry_get_text(GTK_ENTRY(item->control));
            gtk_entry_set_text(GTK_ENTRY(item->control), c.typed.c_str());
            accepted = shown.submitItems();
            tip = Window::ToolTips::shown() ? Window::ToolTips::text() : "";
            // Removes the tip so that the next case cannot mistake it for its own.
            Window::ToolTips::hide();
            gtk_window_close(GTK_WINDOW(shown.window()));
        };
        // submitItems() stores the values but does not answer the dialog, so even an accepted case
        // ends as cancelled through the close.
        EXPECT_FALSE(dialog.create()) << c.name;
        EXPECT_EQ(atOpen, c.shownAtOpen) << c.name;
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(tip, c.tip) << c.name;
        if (c.accepted) {
            const std::string expected = c.name == std::string("number 2.5") ? "1.5" : c.typed;
            EXPECT_EQ(c.stored(*item), c.name == std::string("integer 12abc") ? "12" : expected) << c.name;
        }
    }

    // An optional name combo box takes an empty text; the image size checks its height too.
    Dialog::DialogTemplate dialog;
    dialog.title = "Fields";
    auto* combo = dialog.addItem(std::make_unique<Dialog::DialogItemNameComboBox>("名前", "old"));
    combo->suggestions = {"a", "b"};
    auto* size = dialog.addItem(std::make_unique<Dialog::DialogItemImageSize>("サイズ", 640, 480, 1, 4096));
    std::vector<bool> passes;
    Dialog::DialogTemplate::onShown = [&](Dialog::DialogTemplate& shown) {
        // The combo box keeps its editable text in a child entry, which is why the entry is
        // fetched from the container first.
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo->control))), "");
        // A height of 0 lies below the minimum of 1 and fails the first pass although the width is
        // still a valid 640; with 720 the second pass succeeds.
        gtk_entry_set_text(GTK_ENTRY(size->heightControl), "0");
        passes.push_back(shown.submitItems());
        gtk_entry_set_text(GTK_ENTRY(size->heightControl), "720");
        passes.push_back(shown.submitItems());
        gtk_window_close(GTK_WINDOW(shown.window()));
    };
    dialog.create();
    EXPECT_EQ(passes, (std::vector<bool>{false, true}));
    EXPECT_EQ(combo->text, "");
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->imageHeight, 720);
}

// A range of 0 or more lets only digits into the control; a negative minimum lets a minus in.
TEST_F(DialogGui, AnIntegerControlTakesOnlyDigitsUnlessItsRangeIsNegative) {
    struct Case {
        const char* name;
        int minimum;
        std::string shown;
    };
    // From "-12a3" the digits-only control keeps 123. With a negative minimum the letter gets in
    // along with the minus, so typing is not filtered there and the check is left to submission.
    for (const Case& c : {Case{"Digits", 0, "123"}, Case{"Signed", -10, "-12a3"}}) {
        Dialog::DialogTemplate dialog;
        dialog.title = c.name;
        auto* field = dialog.addItemInteger("値", 0, c.minimum, 100);
        Handover typed;
        std::string shown;
        TestSupport::watchDialog([&](Dialog::DialogTemplate& running) {
            if (!typed.isSet()) return true;
            shown = gtk_entry_get_text(GTK_ENTRY(field->control));
            gtk_window_close(GTK_WINDOW(running.window()));
            return false;
        });
        {
            User user([&] {
                focusDialog(c.name);
                xdo("key ctrl+a BackSpace");
                // The double dash ends xdotool's options; without it the leading minus would be
                // taken for one.
                xdo("type -- -12a3");
                // Lets the dialog's loop work through the typed keys before the watcher is told to
                // read the control.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                typed.set("typed");
            });
            dialog.create();
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// A termination signal answers every open dialog as cancelled.
TEST_F(DialogGui, OpenDialogsAreCancelledWhenTheProgramIsToldToEnd) {
    Dialog::DialogTemplate dialog;
    dialog.title = "Ending";
    dialog.addItemText("text", false);
    dialog.addItemText("more", false);
    // The dismissal is called directly, with no signal raised, while create() is still waiting for
    // an answer; it must make create() return false.
    Dialog::DialogTemplate::onShown = [](Dialog::DialogTemplate&) { System::dismissOpenDialogs(); };
    EXPECT_FALSE(dialog.create());
}

} // namespace
