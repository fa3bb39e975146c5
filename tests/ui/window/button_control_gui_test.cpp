// The buttons painted into the real main window's surface, with input through the mouse service's
// records.
#include "ui/window/button_control.h"
#include "ui/window/list_item_control.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/zoom_gauge_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/window/x_input.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Media::PixelRect;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;
using Window::InputKind;

class Host : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

class ButtonWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        service = &Window::WindowService::acquire();
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(service->drawingArea()); }));
        pump(20);
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        host = std::make_unique<Host>(frame, 0, 0, 0, 0);
    }
    void TearDown() override {
        if (!service) return;
        Window::ToolTips::hide();
        host.reset();
        Window::WindowService::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        pump(20);
    }
    static void send(InputKind kind, int x, int y) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        Window::WindowMouseService::get().dispatchMessage(message);
    }
    Rgb pixel(int x, int y) const {
        cairo_surface_t* surface = service->renderTarget().surface();
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        std::uint32_t value = 0;
        std::memcpy(&value, row + 4 * x, 4);
        return {static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                static_cast<int>(value & 255)};
    }
    Rgb brushColour(std::size_t index) const {
        double r = 0, g = 0, b = 0, a = 0;
        cairo_pattern_get_rgba(service->brushes()[index], &r, &g, &b, &a);
        return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
                static_cast<int>(std::lround(b * 255))};
    }
    static int distance(Rgb a, Rgb b) {
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    }
    // The pixels of a rectangle of the surface nearer to colour `a` than to `b` (and not the body).
    int countNearer(const PixelRect& area, Rgb a, Rgb b) const {
        int count = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) {
                const Rgb p = pixel(x, y);
                if (distance(p, a) < distance(p, b) && distance(p, a) < 60) ++count;
            }
        return count;
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Window::WindowService* service = nullptr;
    PixelRect panel{0, 0, 600, 400};
    Window::LayoutFrame frame;
    std::unique_ptr<Host> host;
};

constexpr std::size_t textBrush = 14;
constexpr std::size_t textDisableBrush = 15;
constexpr std::size_t bodyBrush = 17;
constexpr std::size_t bodyHoverBrush = 18;
constexpr std::size_t bodyPressBrush = 19;
constexpr std::size_t bodyDisableBrush = 20;

TEST_F(ButtonWindow, TheBodyFollowsTheMouseAndADisabledButtonPaintsDisabledWhateverItDoes) {
    Control::TextButtonControl button(*host, 100, 100, 120, 30, 0);
    button.caption = "WWWW";
    const auto body = [&] { return pixel(105, 104); };
    button.procPaint();
    EXPECT_EQ(distance(body(), brushColour(bodyBrush)), 0);
    send(InputKind::MouseMove, 110, 110);
    EXPECT_EQ(distance(body(), brushColour(bodyHoverBrush)), 0);
    send(InputKind::LeftDown, 110, 110);
    EXPECT_EQ(distance(body(), brushColour(bodyPressBrush)), 0);
    send(InputKind::LeftUp, 110, 110);
    send(InputKind::CaptureChanged, 110, 110);
    send(InputKind::MouseMove, 400, 300);

    button.enabled = false;
    const PixelRect caption{100 + 3, 100 + 3, 120 - 6, 30 - 6};
    for (const InputKind kind : {InputKind::MouseMove, InputKind::LeftDown, InputKind::LeftUp}) {
        send(kind, 110, 110);
        button.procPaint();
        EXPECT_EQ(distance(body(), brushColour(bodyDisableBrush)), 0) << static_cast<int>(kind);
        EXPECT_GT(countNearer(caption, brushColour(textDisableBrush), brushColour(bodyDisableBrush)), 0);
        EXPECT_EQ(countNearer(caption, brushColour(textBrush), brushColour(textDisableBrush)), 0);
    }
}

TEST_F(ButtonWindow, ALongCaptionInLayout2IsCutAndStarts3PixelsIn) {
    Control::TextButtonControl button(*host, 50, 50, 80, 24, 2);
    button.caption = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    button.procPaint();
    const Rgb text = brushColour(textBrush);
    const Rgb body = brushColour(bodyBrush);
    // Nothing of the text left of x 3 (the border is 1 pixel inside), ink from x 3 on, and none
    // in the last 2 pixels before the border: the caption was cut.
    const auto columnInk = [&](int x) { return countNearer({50 + x, 53, 1, 18}, text, body); };
    EXPECT_EQ(columnInk(1) + columnInk(2), 0);
    int firstInk = -1;
    for (int x = 1; x < 20 && firstInk < 0; ++x)
        if (columnInk(x) > 0) firstInk = x;
    EXPECT_GE(firstInk, 3);
    EXPECT_LE(firstInk, 5);
    EXPECT_EQ(columnInk(80 - 3), 0);
}

TEST_F(ButtonWindow, OnlyAButtonWithATooltipTextShowsOne) {
    Control::TextButtonControl silent(*host, 0, 0, 50, 20, 0);
    Control::TextButtonControl talking(*host, 100, 0, 50, 20, 0);
    talking.toolTipText = "再生";
    send(InputKind::MouseMove, 10, 10);
    send(InputKind::MouseHover, 10, 10);
    pump(20);
    EXPECT_FALSE(Window::ToolTips::shown());
    send(InputKind::MouseMove, 110, 10);
    send(InputKind::MouseHover, 110, 10);
    pump(20);
    EXPECT_TRUE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::text(), "再生");
}

TEST_F(ButtonWindow, AScrollBarPaintsItsThumbOverItsSpanInsideTheTrack) {
    Control::ScrollBarControl bar(*host, 200, 50, 20, 300);
    bar.minimum = 0;
    bar.maximum = 99;
    bar.setPosition(10, 19);
    bar.procPaint();
    const Rgb thumb = brushColour(bodyBrush);
    const Rgb background = brushColour(0);
    // The thumb from y 43 to 75 and from x 4 to 16 of the bar.
    struct Probe {
        int x, y;
        bool onThumb;
    };
    for (const Probe p : {Probe{4, 43, true}, Probe{15, 74, true}, Probe{10, 60, true}, Probe{3, 60, false},
                          Probe{16, 60, false}, Probe{10, 42, false}, Probe{10, 75, false}, Probe{10, 150, false}}) {
        const Rgb seen = pixel(200 + p.x, 50 + p.y);
        EXPECT_EQ(distance(seen, p.onThumb ? thumb : background), 0) << p.x << "," << p.y;
    }
}

TEST_F(ButtonWindow, AnEmptyListPaintsBackgroundEverywhere) {
    // Something else under it first, so that the fill shows.
    Control::TextButtonControl under(*host, 0, 200, 300, 150, 0);
    under.procPaint();
    Control::ListItemControl list(frame, 200);
    list.procPaint();
    const Rgb background = brushColour(0);
    for (const auto& [x, y] : {std::pair{0, 200}, std::pair{150, 270}, std::pair{299, 349}, std::pair{599, 399}})
        EXPECT_EQ(distance(pixel(x, y), background), 0) << x << "," << y;
}

TEST_F(ButtonWindow, TheZoomGaugeLightsTheCellsBelowItsLevel) {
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
