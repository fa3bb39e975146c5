// The zoom gauge's requests, with input through the mouse service's records.
#include "ui/window/zoom_gauge_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Window::InputKind;

class ZoomGauge : public ::testing::Test {
protected:
    void SetUp() override {
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        // The frame keeps pointers to panel, which is declared before it and so outlives it.
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        // At x 100, 266 wide: cells of 10 from x 103.
        gauge = std::make_unique<Control::ZoomGaugeControl>(frame, 100, 50, 266, 20);
        gauge->changeHandler = [this](Control::ZoomGaugeControl& g, const Edit::FrameZoom& wanted) {
            requests.push_back(wanted.get());
            g.showZoom(wanted); // the owner copies it back
        };
    }
    void TearDown() override {
        // The gauge goes first, while the mouse service that feeds it still exists.
        gauge.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    // Hands the record straight to the mouse service, so no window or display is needed. x and y
    // are panel coordinates: the gauge starts at x 100.
    static void send(InputKind kind, int x, int y, int delta = 0) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        Window::WindowMouseService::get().dispatchMessage(message);
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Media::PixelRect panel{0, 0, 600, 200};
    Window::LayoutFrame frame;
    std::unique_ptr<Control::ZoomGaugeControl> gauge;
    std::vector<int> requests;
};

TEST_F(ZoomGauge, APressSelectsTheLevelUnderItAndADragLeftOfTheFirstCellLevelZero) {
    EXPECT_EQ(gauge->cellWidth, 10);
    EXPECT_EQ(gauge->leftOffset, 3);
    send(InputKind::MouseMove, 105, 60);
    send(InputKind::LeftDown, 105, 60); // x 5 of the gauge: the first cell
    EXPECT_EQ(requests, std::vector<int>{30});
    EXPECT_EQ(gauge->litCells, 1);
    // The expected values fit (x - 3) / 10 cut toward zero: -5 gives cell 0 and zoom 30, -8 gives
    // -1 and zoom 20, 14 gives cell 1 and zoom 40. Far right stays at the last level, 100000.
    struct Case {
        int x; // of the gauge
        int zoom;
    };
    // Held: every move selects the level under the pointer.
    for (const Case c : {Case{-5, 30}, Case{-8, 20}, Case{-13, 20}, Case{400, 100000}, Case{14, 40}}) {
        requests.clear();
        send(InputKind::MouseMove, 100 + c.x, 60);
        EXPECT_EQ(gauge->zoom.get(), c.zoom) << c.x;
    }
    send(InputKind::LeftUp, 114, 60);
    // Follows the release, and the press is over after it.
    send(InputKind::CaptureChanged, 114, 60);
    requests.clear();
    send(InputKind::MouseMove, 300, 60); // not pressed: moves select nothing
    EXPECT_TRUE(requests.empty());
}

TEST_F(ZoomGauge, TheWheelStepsOneLevelAndAZoomOffTheLevelsStartsBeforeTheFirst) {
    // The callback leaves its int alone, so 12345 is kept although it is not one of the levels.
    Edit::FrameZoom odd([](int&) {});
    odd = 12345;
    gauge->showZoom(odd);
    EXPECT_EQ(gauge->litCells, -1);
    // Brings the pointer over the gauge before the wheel turns.
    send(InputKind::MouseMove, 150, 60);
    send(InputKind::Wheel, 150, 60, 120);
    send(InputKind::Wheel, 150, 60, 120);
    send(InputKind::Wheel, 150, 60, -120);
    // From -1 a step up reaches level 0 (20), the next 30, and a step down 20 again. Each step
    // starts from the zoom that changeHandler copied back.
    EXPECT_EQ(requests, (std::vector<int>{20, 30, 20}));
}

} // namespace
