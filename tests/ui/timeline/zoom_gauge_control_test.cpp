// The zoom gauge's requests, with input through the mouse service's records.
#include "ui/timeline/zoom_gauge_control.h"

#include "tests/ui/window/widget_fixture.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Window::InputKind;

class ZoomGauge : public TestSupport::WidgetTest {
protected:
    ZoomGauge() : WidgetTest({0, 0, 600, 200}) {}
    void SetUp() override {
        WidgetTest::SetUp();
        // At x 100, 266 wide: cells of 10 from x 103.
        gauge = std::make_unique<Control::ZoomGaugeControl>(frame, 100, 50, 266, 20);
        gauge->changeHandler = [this](Control::ZoomGaugeControl& g, const Edit::FrameZoom& wanted) {
            requests.push_back(wanted.get());
            g.showZoom(wanted); // the owner copies it back
        };
    }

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
    send(InputKind::CaptureChanged, 114, 60);
    requests.clear();
    send(InputKind::MouseMove, 300, 60); // not pressed: moves select nothing
    EXPECT_TRUE(requests.empty());
}

TEST_F(ZoomGauge, TheWheelStepsOneLevelAndAZoomOffTheLevelsStartsBeforeTheFirst) {
    Edit::FrameZoom odd([](int&) {});
    odd = 12345;
    gauge->showZoom(odd);
    EXPECT_EQ(gauge->litCells, -1);
    send(InputKind::MouseMove, 150, 60);
    send(InputKind::Wheel, 150, 60, 120);
    send(InputKind::Wheel, 150, 60, 120);
    send(InputKind::Wheel, 150, 60, -120);
    EXPECT_EQ(requests, (std::vector<int>{20, 30, 20}));
}

} // namespace
