// The small input dialogs under a real X server: their fields, ranges and what they write back.
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/window/tool_tips.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestSupport::confirmDialog;
using TestSupport::entryText;
using TestSupport::pressDialogKey;
using TestSupport::setEntry;
using TestSupport::watchDialog;

// Owns the data folder and settings service that the dialogs run on. TearDown also runs after a
// skipped SetUp, so data doubles as the sign that the service was acquired.
class InputDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
    }
    void TearDown() override {
        // The hook is static: a callback left here would outlive the test locals it refers to and
        // fire for the next test's dialog.
        Dialog::DialogTemplate::onShown = nullptr;
        Window::ToolTips::hide();
        if (data) Setting::SettingService::release();
    }
    std::unique_ptr<TestSupport::DataFolder> data;
};

// Typing into either field of the running dialog brings the other in step; OK reads the frames.
TEST_F(InputDialogs, TheLengthDialogKeepsSecondsAndFramesInStepWhileTyping) {
    // 30000 / 1001 is about 29.97 frames per second, so the 150 frames passed in below open as 150
    // * 1001 / 30000 = 5.005 seconds.
    Dialog::FrameLengthDialog dialog(30000, 1001);
    struct Seen {
        std::string openingSeconds;
        std::string framesAfterSeconds10;
        std::string secondsAfterFrames300;
        std::string framesAfterSeconds50;
        std::string framesAfterNoNumber;
        // Starts as true so that the expected false can come only from the callback having read
        // the dialog.
        bool hasOkButton = true;
    } seen;
    int step = 0;
    // The callback runs while show() is still waiting. Its first call does all the typing and the
    // next one presses Return, so the values are collected before the dialog closes.
    watchDialog([&](Dialog::DialogTemplate&) {
        switch (step++) {
        case 0:
            seen.openingSeconds = entryText(dialog.seconds->control);
            seen.hasOkButton = dialog.hasOkButton;
            // 300 * 1001 / 30000 gives 10.01 seconds.
            setEntry(dialog.frames->control, "300");
            seen.secondsAfterFrames300 = entryText(dialog.seconds->control);
            // 10 * 30000 / 1001 is 299.7, which rounds to 300 frames. The seconds keep the typed
            // 10 and are not rewritten to 10.01.
            setEntry(dialog.seconds->control, "10");
            seen.framesAfterSeconds10 = entryText(dialog.frames->control);
            // Text that is no number empties the other field instead of leaving a stale count
            // there.
            setEntry(dialog.seconds->control, "abc");
            seen.framesAfterNoNumber = entryText(dialog.frames->control);
            // 50 * 30000 / 1001 is 1498.5015, which rounds up to 1499. This comes last so that the
            // frames field holds a number again when Return is pressed.
            setEntry(dialog.seconds->control, "50");
            seen.framesAfterSeconds50 = entryText(dialog.frames->control);
            return true;
        default: pressDialogKey(dialog, GDK_KEY_Return); return false;
        }
    });
    // Both the opening value and the result: show() overwrites it with the frames field on
    // confirmation.
    int frames = 150;
    ASSERT_TRUE(dialog.show("指定時間に移動", frames));
    EXPECT_EQ(seen.openingSeconds, "5.005");
    EXPECT_FALSE(seen.hasOkButton);
    EXPECT_EQ(seen.framesAfterSeconds10, "300");
    EXPECT_EQ(seen.secondsAfterFrames300, "10.01");
    EXPECT_EQ(seen.framesAfterNoNumber, "");
    EXPECT_EQ(seen.framesAfterSeconds50, "1499");
    EXPECT_EQ(frames, 1499);
}

// The new-project form has no name field; a width below 32 is refused with the range; 29.97
// frames per second is stored as the preset's 30000/1001.
TEST_F(InputDialogs, TheSceneDialogShowsTheGivenPartsChecksTheirRangesAndStoresThePresetRate) {
    {
        // The braces destroy this cancelled dialog before the second one is built.
        Dialog::SceneDialog dialog;
        dialog.title = "プロジェクトを新規作成";
        std::size_t fieldCount = 0;
        watchDialog([&](Dialog::DialogTemplate& shown) {
            fieldCount = shown.items.size();
            pressDialogKey(shown, GDK_KEY_Escape);
            return false;
        });
        int width = 1280, height = 720, rate = 30, scale = 1, audioRate = 44100;
        // A null name pointer is what leaves the name field out, so three items remain instead of
        // four.
        EXPECT_FALSE(dialog.show(nullptr, &width, &height, &rate, &scale, &audioRate));
        EXPECT_EQ(fieldCount, 3u);
        for (const auto& item : dialog.items) EXPECT_NE(item->label, "名前");
        EXPECT_EQ(width, 1280) << "Cancel changes nothing";
    }
    Dialog::SceneDialog dialog;
    dialog.title = "シーンを作成";
    std::string refusal;
    int step = 0;
    watchDialog([&](Dialog::DialogTemplate& shown) {
        // With a name given, item 0 is the name, which puts the size at 1 and the rate at 2.
        auto* size = dynamic_cast<Dialog::DialogItemImageSize*>(shown.items[1].get());
        auto* rateField = dynamic_cast<Dialog::DialogItemNumber*>(shown.items[2].get());
        switch (step++) {
        case 0:
            // One below-range width is enough to refuse the whole form. The dialog stays open, so
            // the callback returns true to be called again.
            setEntry(size->control, "20");
            // Typed before the refused attempt and not again, so the stored rate also shows that a
            // refusal keeps the other fields' text.
            setEntry(rateField->control, "29.97");
            confirmDialog(shown);
            return true;
        case 1:
            // The refusal is shown as a tool tip, which has to be read before the corrected form
            // closes the dialog.
            refusal = Window::ToolTips::shown() ? Window::ToolTips::text() : "";
            // Corrects the width alone; the height keeps its 1080.
            setEntry(size->control, "640");
            confirmDialog(shown);
            return false;
        default: return false;
        }
    });
    std::string name = "Scene 2";
    int width = 1920, height = 1080, rate = 30, scale = 1, audioRate = 48000;
    ASSERT_TRUE(dialog.show(&name, &width, &height, &rate, &scale, &audioRate));
    EXPECT_EQ(refusal, "値が不正です (32 - 16384)");
    EXPECT_EQ(dialog.items[0]->label, "名前");
    EXPECT_EQ(name, "Scene 2");
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(scale, 1001);
    EXPECT_EQ(audioRate, 48000);
}

// Every control of the new-project and new-scene forms ends inside the field column: the height
// beside the width as well.
TEST_F(InputDialogs, TheSceneDialogsFieldsEndInsideTheDialog) {
    for (const bool named : {false, true}) {
        Dialog::SceneDialog dialog;
        dialog.title = named ? "シーンを作成" : "プロジェクトを新規作成";
        std::vector<std::pair<int, int>> overhangs; // (right edge, the column's end) of each control
        watchDialog([&](Dialog::DialogTemplate& shown) {
            std::vector<GtkWidget*> controls;
            for (const auto& item : shown.items) {
                controls.push_back(item->control);
                // The size item has two controls, and its control member is just the width, so the
                // height has to be added by hand.
                if (auto* size = dynamic_cast<Dialog::DialogItemImageSize*>(item.get()))
                    controls.push_back(size->heightControl);
            }
            for (GtkWidget* control : controls) {
                GtkWidget* fixed = gtk_widget_get_parent(control);
                int x = 0;
                int y = 0;
                // Translates the control's origin into its parent's coordinates, so its right edge
                // can be compared with the parent's width.
                gtk_widget_translate_coordinates(control, fixed, 0, 0, &x, &y);
                // The column ends 12 pixels before the parent's right edge. Widths are read while
                // the dialog is shown, since a widget has no real allocation before layout.
                overhangs.emplace_back(x + gtk_widget_get_allocated_width(control),
                                       gtk_widget_get_allocated_width(fixed) - 12);
            }
            pressDialogKey(shown, GDK_KEY_Escape);
            return false;
        });
        std::string name = "Scene 2";
        int width = 1920, height = 1080, rate = 30, scale = 1, audioRate = 48000;
        dialog.show(named ? &name : nullptr, &width, &height, &rate, &scale, &audioRate);
        // Without this count an empty list would pass the loop below. Three items with one extra
        // height control make 4, and the name makes 5.
        ASSERT_EQ(overhangs.size(), named ? 5u : 4u) << dialog.title;
        for (const auto& [right, end] : overhangs) EXPECT_LE(right, end) << dialog.title;
    }
}

// A format the lists do not hold opens on the first entry; the chosen entry's text comes back.
TEST_F(InputDialogs, TheAviDialogOpensAnUnknownFormatOnTheFirstEntry) {
    struct Case {
        const char* video;
        const char* audio;
        int shownVideo;
        int shownAudio;
    };
    // YUY2 is entry 2 of the video list and the float format entry 1 of the audio list. H264 and
    // the empty text are in neither list, so both boxes open on entry 0.
    const Case cases[] = {{"YUY2", "PCM(float)32bit", 2, 1}, {"H264", "", 0, 0}};
    for (const auto& c : cases) {
        Dialog::AviFileSaveDialog dialog;
        dialog.title = "AVI";
        // GTK reports -1 for no active entry, so a callback that never ran cannot pass for entry
        // 0.
        int shownVideo = -1;
        int shownAudio = -1;
        watchDialog([&](Dialog::DialogTemplate& shown) {
            shownVideo = gtk_combo_box_get_active(GTK_COMBO_BOX(shown.items[0]->control));
            shownAudio = gtk_combo_box_get_active(GTK_COMBO_BOX(shown.items[1]->control));
            // Changes the video box only after both opening entries are read. The audio box is
            // left alone to show what an untouched one returns.
            gtk_combo_box_set_active(GTK_COMBO_BOX(shown.items[0]->control), 1);
            confirmDialog(shown);
            return false;
        });
        std::string video = c.video;
        std::string audio = c.audio;
        ASSERT_TRUE(dialog.show(nullptr, Dialog::AviFileSaveDialog::videoFormats(),
                                Dialog::AviFileSaveDialog::audioFormats(), video, audio));
        EXPECT_EQ(shownVideo, c.shownVideo) << c.video;
        EXPECT_EQ(shownAudio, c.shownAudio) << c.audio;
        EXPECT_EQ(video, "RGBA32bit");
        // An unknown format is replaced even when the user touches nothing: the second case goes
        // in empty and comes back as PCM16bit.
        EXPECT_EQ(audio, Dialog::AviFileSaveDialog::audioFormats()[static_cast<std::size_t>(c.shownAudio)]);
    }
}

// The alias dialog's title names its source; the label field suggests the labels in use.
TEST_F(InputDialogs, TheAliasDialogNamesItsSourceAndSuggestsTheLabelsInUse) {
    Dialog::AliasDialog dialog("テキスト");
    std::string shownTitle;
    watchDialog([&](Dialog::DialogTemplate& shown) {
        shownTitle = gtk_window_get_title(GTK_WINDOW(shown.window()));
        setEntry(shown.items[0]->control, "mine");
        // The label control is a combo box with a text field as its child; typing has to go to
        // that child.
        setEntry(gtk_bin_get_child(GTK_BIN(shown.items[1]->control)), "装飾");
        confirmDialog(shown);
        return false;
    });
    std::string name = "テキスト";
    std::string label;
    // The labels in use come from a callable, not a ready list. The items outlive show(), so the
    // suggestions can be checked afterwards.
    ASSERT_TRUE(dialog.show(name, label, [] { return std::vector<std::string>{"装飾", "ぼかし"}; }));
    EXPECT_EQ(shownTitle, "エイリアスを作成 - テキスト");
    EXPECT_EQ(name, "mine");
    EXPECT_EQ(label, "装飾");
    auto* labelField = dynamic_cast<Dialog::DialogItemNameComboBox*>(dialog.items[1].get());
    ASSERT_NE(labelField, nullptr);
    EXPECT_EQ(labelField->label, "ラベル");
    EXPECT_EQ(labelField->suggestions, (std::vector<std::string>{"装飾", "ぼかし"}));
}

} // namespace
