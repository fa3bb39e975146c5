/*
 * Checks how a control places its text and how the static text and title controls size themselves
 * and stay out of mouse handling. The placement test is plain arithmetic over a table and needs no
 * services. The control test acquires the setting and mouse services first, lays out a frame over
 * a 300 × 200 panel, and destroys its controls before it releases the services.
 */
#include "ui/window/text_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

namespace {

// Alignment 1 centres the text: (100 − 40) ÷ 2 = 30 and (24 − 14) ÷ 2 = 5, and a border makes that
// 32 and 7.
TEST(TextPlacement, AlignmentsPlaceTheTextAndABorderedOneSits2PixelsFurtherIn) {
    struct Case {
        int alignment;
        bool bordered;
        Control::TextPlace expected;
    };
    // A text of 40 × 14 in a control of 100 × 24.
    const Case cases[] = {
        {0, false, {0, 5, -1}}, {0, true, {2, 7, -1}}, {1, false, {30, 5, -1}}, {1, true, {32, 7, -1}},
        {2, false, {0, 5, 96}}, {2, true, {2, 7, 96}}, {3, false, {0, 0, -1}},  {3, true, {2, 2, -1}},
    };
    for (const Case& c : cases) {
        const auto place = Control::placeText(c.alignment, c.bordered, 100, 24, 40, 14);
        EXPECT_EQ(place.x, c.expected.x) << c.alignment << " " << c.bordered;
        EXPECT_EQ(place.y, c.expected.y) << c.alignment << " " << c.bordered;
        // Alignment 2 alone gives a width limit here, and the border does not change it.
        EXPECT_EQ(place.maximumWidth, c.expected.maximumWidth) << c.alignment << " " << c.bordered;
    }
}

TEST(StaticControls, TextsAndTitlesTakeNoMouseAndATitleIsTheHeaderHeightPlus2High) {
    TestSupport::DataFolder data;
    Setting::SettingService::acquire();
    Window::WindowMouseService::acquire();
    Media::PixelRect panel{0, 0, 300, 200};
    Window::LayoutFrame frame;
    frame.clip = &panel;
    frame.source = &panel;
    Window::relayoutChildren(frame);
    {
        // The inner block ends both controls while the services they were made under still exist.
        Control::TitleHeaderControl title(frame, "Layer");
        Control::TextControl text(frame, 10, 50, "label");
        EXPECT_EQ(title.controlRect, (Media::PixelRect{0, 0, 300, Setting::Style::titleHeaderHeight + 2}));
        // The text is given no height here and takes the panel's 200.
        EXPECT_EQ(text.controlRect, (Media::PixelRect{10, 0, 50, 200}));
        auto& service = Window::WindowMouseService::get();
        EXPECT_FALSE(service.isRegistered(title));
        EXPECT_FALSE(service.isRegistered(text));
    }
    Window::WindowMouseService::release();
    Setting::SettingService::release();
}

} // namespace
