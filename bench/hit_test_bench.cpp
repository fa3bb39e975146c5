// One pointer move among 2000 registered objects, as a window full of panels and widgets has them:
// the hit test, leaving and entering the hovered objects, and their hover calls. Budget: 20 µs.
#include "ui/window/window_mouse_service.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class Widget : public Window::WindowMouse {
public:
    Widget(Media::PixelRect area, int depth) : WindowMouse(&area_, depth), area_(area) {}
    void procHover(int x, int y) override { benchmark::DoNotOptimize(x + y); }

private:
    Media::PixelRect area_;
};

void MoveAmong2000Objects(benchmark::State& state) {
    auto& service = Window::WindowMouseService::acquire();
    std::vector<std::unique_ptr<Widget>> widgets;
    // 20 panels of 99 controls each in a 1280 x 720 window, the controls in rows of 24 pixels.
    for (int panel = 0; panel < 20; ++panel) {
        const int px = (panel % 5) * 256;
        const int py = (panel / 5) * 180;
        widgets.push_back(std::make_unique<Widget>(Media::PixelRect{px, py, 256, 180}, 100));
        for (int i = 0; i < 99; ++i)
            widgets.push_back(
                std::make_unique<Widget>(Media::PixelRect{px + (i % 3) * 85, py + (i / 3) * 5, 85, 24}, 101));
    }
    Window::InputMessage move;
    move.kind = Window::InputKind::MouseMove;
    int step = 0;
    for (auto _ : state) {
        move.x = (step * 37) % 1280;
        move.y = (step * 53) % 720;
        ++step;
        benchmark::DoNotOptimize(service.dispatchMessage(move));
    }
    widgets.clear();
    Window::WindowMouseService::release();
}
BENCHMARK(MoveAmong2000Objects)->Unit(benchmark::kMicrosecond);

} // namespace
