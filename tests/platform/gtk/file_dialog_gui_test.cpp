#include "platform/gtk/file_dialog.h"

#include "foundation/exception.h"
#include "foundation/message_box.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// What the test's "user" does once the dialog is open.
struct Answer {
    const char* name = nullptr; // typed into the name field; null keeps the proposed one
    int response = GTK_RESPONSE_ACCEPT;
    std::string proposedName; // what the dialog offered
    bool typed = false;
};

GtkWidget* openFileChooser() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return found;
}

// Called every few milliseconds while the dialog runs: the first call looks at what the dialog
// proposes and types the name, later ones press the button (the chooser answers only once it has
// checked the name, so a press may go unanswered while it is busy).
gboolean answerDialog(gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GtkWidget* dialog = openFileChooser();
    if (!dialog) return G_SOURCE_CONTINUE;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!answer->typed) {
        if (gchar* name = gtk_file_chooser_get_current_name(chooser)) {
            answer->proposedName = name;
            g_free(name);
        }
        if (answer->name) gtk_file_chooser_set_current_name(chooser, answer->name);
        answer->typed = true;
        return G_SOURCE_CONTINUE;
    }
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), answer->response))
        gtk_button_clicked(GTK_BUTTON(button));
    return G_SOURCE_CONTINUE;
}

class SaveFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        char pattern[] = "/tmp/lumora2_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    bool run(std::string& path, Answer& answer, const System::SaveDialogSettingRow* row = nullptr) {
        const guint source = g_timeout_add(100, answerDialog, &answer);
        const bool chosen = System::showSaveFileDialog(nullptr, path, filter, row);
        g_source_remove(source);
        return chosen;
    }

    std::string folder;
    const System::FileFilter filter{{"Project File (*.lmp2)", "*.lmp2"}, {"All Files (*.*)", "*.*"}};
};

// The dialog proposes the file's name in its folder; a name typed without an extension gets the
// first one of the filter, one with an extension keeps it.
TEST_F(SaveFileDialogTest, ChosenPathTakesTheFilterExtensionWhenItHasNone) {
    struct Case {
        const char* typed;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, folder + "/proposed.lmp2"},
        {"named", folder + "/named.lmp2"},
        {"named.txt", folder + "/named.txt"},
    };
    for (const auto& c : cases) {
        std::string path = folder + "/proposed.lmp2";
        Answer answer;
        answer.name = c.typed;
        EXPECT_TRUE(run(path, answer)) << (c.typed ? c.typed : "(proposed)");
        EXPECT_EQ(answer.proposedName, "proposed.lmp2") << (c.typed ? c.typed : "(proposed)");
        EXPECT_EQ(path, c.expected) << (c.typed ? c.typed : "(proposed)");
    }
}

TEST_F(SaveFileDialogTest, CancelLeavesThePathAsItWas) {
    std::string path = folder + "/proposed.lmp2";
    Answer answer;
    answer.name = "other";
    answer.response = GTK_RESPONSE_CANCEL;
    EXPECT_FALSE(run(path, answer));
    EXPECT_EQ(path, folder + "/proposed.lmp2");
}

// The setting row's label and button, and what the label showed when the dialog opened.
struct SettingRowSeen {
    std::string label;
    std::string button;
    std::string textAtOpen;
    std::string textAfterClicks;
    int clicks = 0;
};

gboolean clickSetting(gpointer data) {
    auto* seen = static_cast<SettingRowSeen*>(data);
    GtkWidget* dialog = openFileChooser();
    if (!dialog) return G_SOURCE_CONTINUE;
    GtkWidget* row = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(dialog));
    if (!row) return G_SOURCE_CONTINUE;
    GList* children = gtk_container_get_children(GTK_CONTAINER(row));
    GtkWidget* label = GTK_WIDGET(g_list_nth_data(children, 0));
    GtkWidget* button = GTK_WIDGET(g_list_nth_data(children, 1));
    g_list_free(children);
    if (seen->clicks == 0) {
        seen->textAtOpen = gtk_label_get_text(GTK_LABEL(label));
        seen->button = gtk_button_get_label(GTK_BUTTON(button));
    }
    if (seen->clicks < 2) {
        ++seen->clicks;
        gtk_button_clicked(GTK_BUTTON(button));
        return G_SOURCE_CONTINUE;
    }
    seen->textAfterClicks = gtk_label_get_text(GTK_LABEL(label));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

// The button runs the setting dialog and the text beside it is read again; a setting dialog that
// fails is shown in a box and the file dialog stays open.
TEST_F(SaveFileDialogTest, TheSettingRowRunsTheSettingDialogAndShowsItsText) {
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    int quality = 80;
    System::SaveDialogSettingRow row;
    row.buttonLabel = "設定";
    row.text = [&] { return "quality " + std::to_string(quality); };
    bool ownedByFileDialog = false;
    row.showSetting = [&](GtkWindow* dialog) {
        ownedByFileDialog = dialog && GTK_IS_FILE_CHOOSER_DIALOG(dialog);
        quality += 5;
        if (quality > 85) throw System::buildMessageException("Test::showSetting", "no dialog.");
    };
    SettingRowSeen seen;
    g_timeout_add(100, clickSetting, &seen);
    std::string path = folder + "/proposed.lmp2";
    EXPECT_FALSE(System::showSaveFileDialog(nullptr, path, filter, &row));
    System::MessageBox::install(previous);
    EXPECT_EQ(seen.button, "設定");
    EXPECT_EQ(seen.textAtOpen, "quality 80");
    EXPECT_EQ(seen.textAfterClicks, "quality 85");
    EXPECT_TRUE(ownedByFileDialog) << "the setting dialog is owned by the file dialog";
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_NE(box->requests[0].text.find("no dialog."), std::string::npos);
}

} // namespace
