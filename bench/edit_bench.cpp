// A text field of 400 × 300 on the main window holding 10 000 characters: one typed character
// (the layout made again, the scroll, the caret and the repaint) within 16 ms, and one blink of the
// caret within 1 ms. Needs a display (run under xvfb-run).
#include "bench/main_window_bench.h"
#include "ui/window/edit_control.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class Host : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

// 100 lines of 99 letters and a line break.
std::string tenThousandCharacters() {
    std::string text;
    for (int line = 0; line < 100; ++line) {
        for (int i = 0; i < 99; ++i) text += static_cast<char>('a' + (line + i) % 26);
        text += '\n';
    }
    return text;
}

// Runs the body with a focused field of 400 × 300 on the main window.
void withField(benchmark::State& state, const std::function<void(Control::EditControl&)>& body) {
    BenchSupport::withMainWindow(state, "edit", [&](Window::WindowService&) {
        Media::PixelRect panel{0, 0, 400, 300};
        Window::LayoutFrame frame;
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        Host host(frame, 0, 0, 0, 0);
        Control::EditControl field(host);
        field.setText(tenThousandCharacters());
        field.setFocus(true);
        body(field);
        field.setFocus(false);
    });
}

void TypeOneCharacterIn10000(benchmark::State& state) {
    withField(state, [&](Control::EditControl& field) {
        const std::string original = field.text;
        field.setCursorPosition(5000);
        int typed = 0;
        for (auto _ : state) {
            field.procChar(u'x');
            if (++typed % 200 == 0) {
                // Back to 10 000 characters now and then, outside the timing.
                state.PauseTiming();
                field.setText(original);
                field.setCursorPosition(5000);
                state.ResumeTiming();
            }
        }
    });
}
BENCHMARK(TypeOneCharacterIn10000)->Unit(benchmark::kMicrosecond);

void CaretBlinkIn10000(benchmark::State& state) {
    withField(state, [&](Control::EditControl& field) {
        field.setCursorPosition(5000);
        field.updateScroll();
        bool shown = false;
        for (auto _ : state) {
            field.drawCursor(shown);
            shown = !shown;
        }
    });
}
BENCHMARK(CaretBlinkIn10000)->Unit(benchmark::kMicrosecond);

} // namespace
