// The tempo grid dialog on a real display: confirmed values reach the timeline's settings, a value
// outside its range keeps the dialog open, and a cancel changes nothing.
#include "ui/timeline/grid_temp_dialog.h"

#include "tests/media/style_fixture.h"
#include "ui/timeline/timeline_config.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace {

class GridTempDialogGui : public ::testing::Test {
protected:
    // Where no display can be opened, gtk_init_check returns false instead of ending the process,
    // and a skip in SetUp keeps the test body from running.
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    }
    // The handler is static and outlives the test, and its captured pointers do not, so it is
    // cleared.
    void TearDown() override { Dialog::DialogTemplate::onShown = nullptr; }
    // Types the texts into the three fields once the dialog shows, then confirms (or cancels).
    bool run(const char* tempo, const char* beats, const char* offset, bool confirm, bool* accepted = nullptr) {
        // The handler must be in place before dialog.run, which would otherwise wait for a user.
        // It copies the pointers, whose targets belong to the waiting caller.
        Dialog::DialogTemplate::onShown = [=](Dialog::DialogTemplate& shown) {
            auto& dialog = static_cast<Dialog::GridTempDialog&>(shown);
            gtk_entry_set_text(GTK_ENTRY(dialog.tempo->control), tempo);
            gtk_entry_set_text(GTK_ENTRY(dialog.beats->control), beats);
            gtk_entry_set_text(GTK_ENTRY(dialog.offset->control), offset);
            // A cancel never reaches submitItems. A refused submit is answered with cancel too,
            // since the dialog would otherwise stay open and block the test.
            const bool submitted = confirm && shown.submitItems();
            if (accepted) *accepted = submitted;
            gtk_dialog_response(GTK_DIALOG(shown.window()), submitted ? 1 : GTK_RESPONSE_CANCEL);
        };
        Dialog::GridTempDialog dialog(config);
        return dialog.run(config);
    }
    MediaTest::StyleScope style{""};
    Component::TimelineConfig config;
};

TEST_F(GridTempDialogGui, ConfirmedValuesReachTheSettingsAndACancelChangesNothing) {
    EXPECT_TRUE(run("90", "3", "-1.5", true));
    EXPECT_FLOAT_EQ(config.tempoBeatPerMinute, 90.0f);
    EXPECT_EQ(config.tempoBeatTime, 3);
    EXPECT_FLOAT_EQ(config.tempoOffsetTime, -1.5f);
    // The cancelled texts differ from the stored 90 and 3, so an unwanted write would show.
    EXPECT_FALSE(run("60", "4", "0", false));
    EXPECT_FLOAT_EQ(config.tempoBeatPerMinute, 90.0f);
    EXPECT_EQ(config.tempoBeatTime, 3);
}

TEST_F(GridTempDialogGui, ValuesOutsideTheirRangesAreRefused) {
    struct Case {
        const char* tempo;
        const char* beats;
        const char* offset;
        bool accepted;
    };
    // Both ends of each range are accepted: tempo 1 to 1000, beats 0 to 100, offset -3600 to 3600.
    // Each refused row breaks one limit and keeps the other two fields valid.
    const Case cases[] = {{"1", "0", "-3600", true},     {"1000", "100", "3600", true}, {"0", "4", "0", false},
                          {"1001", "4", "0", false},     {"120", "101", "0", false},    {"120", "-1", "0", false},
                          {"120", "4", "3600.5", false}, {"120", "4", "-3601", false}};
    for (const Case& c : cases) {
        bool accepted = false;
        run(c.tempo, c.beats, c.offset, true, &accepted);
        EXPECT_EQ(accepted, c.accepted) << c.tempo << " " << c.beats << " " << c.offset;
    }
}

} // namespace
