// One wheel step of a 2000-row list on the main window: the scroll, the rows laid out again and
// the list repainted. Needs a display (run under xvfb-run). Budget: 4 ms.
#include "bench/main_window_bench.h"
#include "ui/window/list_item_control.h"
#include "ui/window/text_control.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class Row : public Control::RectControl, public Control::ListItemBase {
public:
    explicit Row(Window::LayoutFrame& frame) : RectControl(frame, 0, 0, 0, 24) {
        widget = this;
        fillBrush = 17; // "ButtonBody"
    }
};

void ScrollStepOf2000Rows(benchmark::State& state) {
    BenchSupport::withMainWindow(state, "list", [&](Window::WindowService&) {
        Media::PixelRect panel{0, 0, 400, 800};
        Window::LayoutFrame frame;
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        Control::ListItemControl list(frame, 0);
        for (int i = 0; i < 2000; ++i) list.addItem(std::make_unique<Row>(list.rowFrame()));
        list.updateLayout();
        Window::relayoutChildren(frame);
        int step = 0;
        for (auto _ : state) {
            // Down, then back up at the end, so every step scrolls.
            const int delta = (step++ / 100) % 2 == 0 ? -120 : 120;
            list.procWheel(10, 10, delta);
        }
    });
}
BENCHMARK(ScrollStepOf2000Rows)->Unit(benchmark::kMicrosecond);

} // namespace
