// The savers' panel under the save chooser and their settings dialogs, as the program builds them.
#include "app/output_window_seams.h"
#include "io/avi_file_save.h"
#include "io/saver_dialogs.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/dialogs/file_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

// Drives the save chooser's saver panel and the savers' settings dialogs on a real display with no
// user present. Each dialog call blocks while it is open, so the tests act from inside it: a timer
// presses the panel's button in the first test, and the onShown hook fills in and confirms the
// dialogs in the second. What these callbacks see is stored in locals and checked once the
// blocking call has returned. The installed callbacks are process-wide state that the tests share,
// so TearDown clears both.
class SaverDialogs : public X::DisplayTest {
protected:
    void TearDown() override {
        // The callbacks capture a test's locals by reference, so they must not stay installed once
        // the test body has ended.
        Plugin::setSaverDialogs({});
        Dialog::DialogTemplate::onShown = nullptr;
    }
};

// Answers null while no visible chooser exists, which the polling timer takes as "try again
// later"; with several visible it is the last in the list.
GtkWidget* openFileChooser() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    // Only the list's cells belong to the caller; the windows in it are not referenced, so nothing
    // else is released.
    g_list_free(toplevels);
    return found;
}

// Searches depth first, the root included, and answers the first widget of that name or null. The
// loop stops at the first hit, so a later sibling of the same name is never reached.
GtkWidget* findNamed(GtkWidget* root, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* child = children; child && !found; child = child->next)
        found = findNamed(GTK_WIDGET(child->data), name);
    g_list_free(children);
    return found;
}

// The AVI saver's panel tells its settings; "設定" runs the settings dialog with the chooser
// insensitive meanwhile and modal again afterwards, and the text follows the new settings.
TEST_F(SaverDialogs, TheAviSaverPanelShowsAndRefreshesItsSettings) {
    Plugin::AviFileSave saver;
    App::SaverFileDialogPanel panel(saver);
    // Starts as true so that the test also fails when the settings callback is never called.
    bool chooserSensitive = true;
    Plugin::SaverDialogs answers;
    // Stands in for the settings dialog. It runs while the button's click is still being handled,
    // the only moment at which the chooser's insensitivity can be observed, and hands its choices
    // back through the two references; true means they were accepted.
    answers.aviSettings = [&](const std::string&, const std::vector<std::string>&, const std::vector<std::string>&,
                              std::string& video, std::string& audio) {
        chooserSensitive = gtk_widget_get_sensitive(GTK_WIDGET(panel.fileDialog));
        video = "YUY2";
        audio = "PCM(float)32bit";
        return true;
    };
    Plugin::setSaverDialogs(answers);
    // A GLib timeout takes a plain function pointer, so the lambda below cannot capture; all it
    // needs travels in this struct through the data pointer.
    struct Seen {
        App::SaverFileDialogPanel* panel;
        std::string atOpen, button, afterSetting;
        bool modalAfterSetting = false;
        bool done = false;
    } seen{&panel, {}, {}, {}};
    // showSaveFileDialog does not return until the chooser is answered, so the timer has to be
    // started before it and polls every 100 ms from the chooser's main loop.
    const guint source = g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            auto& seen = *static_cast<Seen*>(data);
            GtkWidget* chooser = openFileChooser();
            // The chooser may not be up or its panel not built on an early tick, and after the
            // answer a further tick must not click again. The source stays alive in each case, so
            // the g_source_remove after the dialog still finds it.
            if (!chooser || seen.done || !seen.panel->text()) return G_SOURCE_CONTINUE;
            seen.atOpen = gtk_label_get_text(GTK_LABEL(seen.panel->text()));
            GtkWidget* button = findNamed(chooser, "setting");
            seen.button = gtk_button_get_label(GTK_BUTTON(button));
            // The click is emitted synchronously: the settings callback has run by the time this
            // returns, so the label read next must already show the new settings.
            gtk_button_clicked(GTK_BUTTON(button));
            seen.afterSetting = gtk_label_get_text(GTK_LABEL(seen.panel->text()));
            seen.modalAfterSetting = gtk_widget_has_grab(chooser);
            seen.done = true;
            // This ends the dialog, so everything read from the chooser and its panel has to be
            // recorded before it.
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return G_SOURCE_CONTINUE;
        },
        &seen);
    TestSupport::TempDir temp;
    std::string path = (temp.path() / "out.avi").string();
    EXPECT_FALSE(Dialog::showSaveFileDialog(path, saver.fileFilter, "", &panel));
    g_source_remove(source);
    EXPECT_EQ(seen.atOpen, "Video: RGB24bit / Audio: PCM16bit");
    EXPECT_EQ(seen.button, "設定");
    EXPECT_EQ(seen.afterSetting, "Video: YUY2 / Audio: PCM(float)32bit");
    EXPECT_FALSE(chooserSensitive) << "the chooser takes no input while the saver's dialog runs";
    EXPECT_TRUE(seen.modalAfterSetting) << "the chooser keeps the main window from input again afterwards";
    EXPECT_EQ(panel.panel, nullptr) << "the panel's widgets went with the dialog";
}

// The AVI settings dialog offers the choices as lists with the current ones selected and hands
// back what was chosen with OK; the integer dialog hands back its value.
TEST_F(SaverDialogs, TheSettingsDialogsAreBuiltFromFields) {
    Plugin::SaverDialogs dialogs;
    App::fillSaverDialogs(dialogs);
    std::vector<int> selectedAtOpen;
    // Runs while the dialog is shown. It notes each list's selected index and then picks index 1
    // everywhere, which differs from both starting selections, so values handed back unchanged
    // would be noticed.
    Dialog::DialogTemplate::onShown = [&](Dialog::DialogTemplate& shown) {
        for (const auto& item : shown.items) {
            auto* list = dynamic_cast<Dialog::DialogItemListBox*>(item.get());
            ASSERT_NE(list, nullptr);
            selectedAtOpen.push_back(gtk_combo_box_get_active(GTK_COMBO_BOX(list->control)));
            gtk_combo_box_set_active(GTK_COMBO_BOX(list->control), 1);
        }
        GList* children =
            gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(shown.window()))));
        // The content area's first child is the container that holds the controls, so its last
        // child is the button to press.
        GList* widgets = gtk_container_get_children(GTK_CONTAINER(children->data));
        gtk_button_clicked(GTK_BUTTON(g_list_last(widgets)->data)); // OK, the last control
        g_list_free(widgets);
        g_list_free(children);
    };
    std::string video = "YUY2";
    std::string audio = "PCM16bit";
    ASSERT_TRUE(dialogs.aviSettings("AVIファイル出力", {"RGB24bit", "RGBA32bit", "YUY2"},
                                    {"PCM16bit", "PCM(float)32bit"}, video, audio));
    // YUY2 is index 2 of the three video formats and PCM16bit index 0 of the two audio formats;
    // index 1, chosen in the hook, gives RGBA32bit and PCM(float)32bit.
    EXPECT_EQ(selectedAtOpen, (std::vector<int>{2, 0}));
    EXPECT_EQ(video, "RGBA32bit");
    EXPECT_EQ(audio, "PCM(float)32bit");

    Dialog::DialogTemplate::onShown = [](Dialog::DialogTemplate& shown) {
        auto* field = dynamic_cast<Dialog::DialogItemInteger*>(shown.items.front().get());
        gtk_entry_set_text(GTK_ENTRY(field->control), "55");
        // One field: no OK button, the submission of Enter confirms.
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free drops a reference to the event's window, so the event needs one of its
        // own; without it the dialog's window would lose a reference it still relies on.
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shown.window())));
        key->key.keyval = GDK_KEY_Return;
        // GTK expects input events to carry a device, and a hand-made event has none until it is
        // set.
        gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(key);
        gdk_event_free(key);
    };
    int quality = 80;
    // The value starts at 80 and the hook types 55, within the limits 0 to 100, so 55 can only
    // have come from the entry.
    EXPECT_TRUE(dialogs.inputInteger("JPEG", "品質", quality, 0, 100));
    EXPECT_EQ(quality, 55);
}

} // namespace
