// The zoom gauge painted into the real main window's surface.
#include "ui/timeline/zoom_gauge_control.h"

#include "tests/ui/window/widget_fixture.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::distance;
using TestSupport::Rgb;

using GaugeWindow = TestSupport::WidgetWindowTest;

TEST_F(GaugeWindow, TheZoomGaugeLightsTheCellsBelowItsLevel) {
    Control::ZoomGaugeControl gauge(frame, 100, 300, 266, 20);
    Edit::FrameZoom zoom;
    zoom = 30; // level 1: one lit cell
    gauge.showZoom(zoom);
    const Rgb lit = brushColour(24);
    const Rgb off = brushColour(26);
    EXPECT_EQ(distance(pixel(100 + 3 + 5, 310), lit), 0);
    EXPECT_EQ(distance(pixel(100 + 13 + 5, 310), off), 0);
    EXPECT_EQ(distance(pixel(100 + 1, 310), brushColour(0)), 0); // the offset left of the first cell
}

} // namespace
