#pragma once
// What the widget tests share: the services a widget needs, a panel area to place it on (a frame
// and a plain host control), input through the mouse service's records, and, in the display
// variant, the real main window whose surface pixels are read back.
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/window/x_input.h"
#include "ui/window/window_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace TestSupport {

// A panel's plain area that the widgets are placed on.
class WidgetHost : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

inline int distance(Rgb a, Rgb b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// Fixtures pass their panel size; the services outlive every member of the derived fixture.
class WidgetTest : public ::testing::Test {
protected:
    explicit WidgetTest(Media::PixelRect panelArea = {0, 0, 400, 300}, bool display = false)
        : panel(panelArea), display_(display) {}

    void SetUp() override {
        if (display_ && !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        services_.emplace(display_);
        if (display_) {
            service = services_->window;
            ASSERT_TRUE(XInput::pumpUntil([&] { return gtk_widget_get_mapped(service->drawingArea()); }));
            XInput::pump(20);
        }
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        host = std::make_unique<WidgetHost>(frame, 0, 0, 0, 0);
        // A plain area: widgets placed on the frame beside it get every press.
        Window::WindowMouseService::get().unregisterMouse(*host);
    }

    static bool send(Window::InputKind kind, int x, int y, int delta = 0) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        return Window::WindowMouseService::get().dispatchMessage(message);
    }
    static void press(int x, int y) { send(Window::InputKind::LeftDown, x, y); }
    // The release with the capture's end that the window reports after it.
    static void release(int x, int y) {
        send(Window::InputKind::LeftUp, x, y);
        send(Window::InputKind::CaptureChanged, x, y);
    }
    static void click(int x, int y) {
        send(Window::InputKind::MouseMove, x, y);
        press(x, y);
        release(x, y);
    }
    static bool key(unsigned code) {
        Window::InputMessage message;
        message.kind = Window::InputKind::KeyDown;
        message.key = code;
        return Window::WindowMouseService::get().dispatchMessage(message);
    }
    static bool character(char16_t unit) {
        Window::InputMessage message;
        message.kind = Window::InputKind::Char;
        message.key = unit;
        return Window::WindowMouseService::get().dispatchMessage(message);
    }

    // The display variant's surface.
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
    // The pixels of a rectangle of the surface nearer to colour `a` than to `b`, and near `a`.
    int countNearer(const Media::PixelRect& area, Rgb a, Rgb b) const {
        int count = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) {
                const Rgb p = pixel(x, y);
                if (distance(p, a) < distance(p, b) && distance(p, a) < 60) ++count;
            }
        return count;
    }
    // The leftmost and rightmost columns of the area holding a pixel near `a`; -1 when none.
    std::pair<int, int> inkColumns(const Media::PixelRect& area, Rgb a, Rgb b) const {
        int first = -1, last = -1;
        for (int x = area.x; x < area.x + area.width; ++x)
            if (countNearer({x, area.y, 1, area.height}, a, b) > 0) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }

private:
    struct Services {
        explicit Services(bool display) {
            Setting::SettingService::acquire();
            Window::WindowMouseService::acquire();
            if (display) window = &Window::WindowService::acquire();
        }
        ~Services() {
            if (window) Window::WindowService::release();
            Window::WindowMouseService::release();
            Setting::SettingService::release();
            if (window) XInput::pump(20);
        }
        DataFolder data;
        Window::WindowService* window = nullptr;
    };
    // First, so that it goes last: after the derived fixture's widgets and the host.
    std::optional<Services> services_;

protected:
    Media::PixelRect panel;
    Window::LayoutFrame frame;
    std::unique_ptr<WidgetHost> host;
    Window::WindowService* service = nullptr;

private:
    bool display_;
};

// The same on the real main window.
class WidgetWindowTest : public WidgetTest {
protected:
    explicit WidgetWindowTest(Media::PixelRect panelArea = {0, 0, 600, 400}) : WidgetTest(panelArea, true) {}
};

} // namespace TestSupport
