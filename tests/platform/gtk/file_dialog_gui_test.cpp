#include "platform/gtk/file_dialog.h"

#include "foundation/exception.h"
#include "foundation/message_box.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// What the test's "user" does once the dialog is open.
struct Answer {
    const char* name = nullptr; // typed into the name field; null keeps the proposed one
    const char* filter = nullptr; // the filter chosen before answering; null keeps the one shown
    int response = GTK_RESPONSE_ACCEPT;
    std::string proposedName; // what the dialog offered
    std::string chosenFilter; // the name of the filter chosen when the dialog opened
    bool typed = false;
    // Set: once a box was asked, the chooser is looked at and then cancelled.
    const System::RecordingMessageBox* box = nullptr;
    bool openAfterQuestion = false;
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
        if (gchar* name = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE
                              ? gtk_file_chooser_get_current_name(chooser)
                              : nullptr) {
            answer->proposedName = name;
            g_free(name);
        }
        if (GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser))
            answer->chosenFilter = gtk_file_filter_get_name(chosen);
        if (answer->name) gtk_file_chooser_set_current_name(chooser, answer->name);
        if (answer->filter) {
            GSList* filters = gtk_file_chooser_list_filters(chooser);
            for (GSList* item = filters; item; item = item->next)
                if (g_strcmp0(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)), answer->filter) == 0)
                    gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(item->data));
            g_slist_free(filters);
        }
        answer->typed = true;
        return G_SOURCE_CONTINUE;
    }
    if (answer->box && !answer->box->requests.empty()) {
        answer->openAfterQuestion = gtk_widget_get_visible(dialog);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return G_SOURCE_CONTINUE;
    }
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), answer->response))
        gtk_button_clicked(GTK_BUTTON(button));
    return G_SOURCE_CONTINUE;
}

// A small file that exists for the test.
struct TestFile {
    explicit TestFile(const std::string& path) {
        if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
};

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
    bool runWith(std::string& path, Answer& answer, const System::FileFilter& with, bool save = true) {
        const guint source = g_timeout_add(100, answerDialog, &answer);
        System::FileDialogOptions options;
        options.save = save;
        const bool chosen = System::showFileDialog(nullptr, path, with, options);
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

// The start path's extension picks the filter (whatever its case), whose first extension a name
// typed without one gets; a long start path is proposed whole.
TEST_F(SaveFileDialogTest, TheStartPathPicksTheFilterAndItsExtension) {
    const System::FileFilter avi{{"AVI (*.avi)", "*.avi"}, {"AllFile (*.*)", "*.*"}};
    const std::string longFolder = folder + "/" + std::string(100, 'd');
    std::filesystem::create_directory(longFolder);
    // Appended, not summed: GCC 12 takes the sum of a long temporary for a read past its end.
    std::string longName(200, 'n');
    longName += ".avi";
    struct Case {
        std::string start;
        const char* typed;
        std::string proposed;
        std::string expected;
    };
    const Case cases[] = {
        {folder + "/clip.avi", "out", "clip.avi", folder + "/out.avi"},
        {folder + "/CLIP.AVI", "out", "CLIP.AVI", folder + "/out.avi"},
        {folder + "/clip.avi", "out.mp4", "clip.avi", folder + "/out.mp4"},
        {longFolder + "/" + longName, nullptr, longName, longFolder + "/" + longName},
    };
    for (const auto& c : cases) {
        std::string path = c.start;
        Answer answer;
        answer.name = c.typed;
        EXPECT_TRUE(runWith(path, answer, avi)) << c.start;
        EXPECT_EQ(answer.chosenFilter, "AVI (*.avi)") << c.start;
        EXPECT_EQ(answer.proposedName, c.proposed) << c.start;
        EXPECT_EQ(path, c.expected) << c.start;
    }
    // A start path no filter names shows the first filter, whose extension a bare name takes.
    std::string path = folder + "/clip.wav";
    Answer answer;
    answer.name = "plain";
    EXPECT_TRUE(runWith(path, answer, avi));
    EXPECT_EQ(answer.chosenFilter, "AVI (*.avi)");
    EXPECT_EQ(path, folder + "/plain.avi");
}

// A name typed without an extension takes the first extension of the filter chosen when the user
// confirms; under a filter of every file, the start path's; without either, none.
TEST_F(SaveFileDialogTest, ABareNameTakesTheExtensionOfTheFilterChosenWhenConfirming) {
    const System::FileFilter media{
        {"AVI (*.avi)", "*.avi"}, {"Sound (*.wav;*.mp3)", "*.wav;*.mp3"}, {"AllFile (*.*)", "*.*"}};
    struct Case {
        std::string start;
        const char* filter;
        std::string expected;
    };
    const Case cases[] = {
        {"", nullptr, folder + "/out.avi"}, // no name yet: the first filter
        {folder + "/clip.avi", "Sound (*.wav;*.mp3)", folder + "/out.wav"},
        {folder + "/clip.wav", "AVI (*.avi)", folder + "/out.avi"},
        {folder + "/clip.wav", "AllFile (*.*)", folder + "/out.wav"},
        {folder + "/clip.txt", "AllFile (*.*)", folder + "/out"},
    };
    for (const auto& c : cases) {
        std::string path = c.start.empty() ? folder + "/" : c.start;
        Answer answer;
        answer.name = "out";
        answer.filter = c.filter;
        EXPECT_TRUE(runWith(path, answer, media)) << c.start;
        EXPECT_EQ(path, c.expected) << c.start << " with " << (c.filter ? c.filter : "(shown)");
    }
}

// "old" becomes old.avi before the question is asked: it names the file that would be replaced,
// and Cancel keeps the chooser open.
TEST_F(SaveFileDialogTest, TheReplaceQuestionNamesTheFileWithItsExtension) {
    const System::FileFilter avi{{"AVI (*.avi)", "*.avi"}, {"AllFile (*.*)", "*.*"}};
    TestFile old(folder + "/old.avi");
    auto box = std::make_shared<System::RecordingMessageBox>();
    box->answers = {System::MessageBox::Result::Cancel};
    auto previous = System::MessageBox::install(box);
    std::string path = folder + "/clip.avi";
    Answer answer;
    answer.name = "old";
    answer.box = box.get();
    EXPECT_FALSE(runWith(path, answer, avi));
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_NE(box->requests[0].text.find(folder + "/old.avi"), std::string::npos) << box->requests[0].text;
    EXPECT_TRUE(answer.openAfterQuestion);
    EXPECT_EQ(path, folder + "/clip.avi");

    // OK replaces it.
    box = std::make_shared<System::RecordingMessageBox>();
    box->answers = {System::MessageBox::Result::Ok};
    previous = System::MessageBox::install(box);
    Answer again;
    again.name = "old";
    EXPECT_TRUE(runWith(path, again, avi));
    System::MessageBox::install(previous);
    EXPECT_EQ(path, folder + "/old.avi");
    EXPECT_EQ(box->requests.size(), 1u);
}

TEST_F(SaveFileDialogTest, TheOpenDialogSelectsTheStartFileAndAnswersIt) {
    const System::FileFilter avi{{"AVI (*.avi)", "*.avi"}, {"AllFile (*.*)", "*.*"}};
    TestFile clip(folder + "/Clip.AVI");
    std::string path = folder + "/Clip.AVI";
    Answer answer;
    EXPECT_TRUE(runWith(path, answer, avi, false));
    EXPECT_EQ(answer.chosenFilter, "AVI (*.avi)");
    EXPECT_EQ(path, folder + "/Clip.AVI");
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
