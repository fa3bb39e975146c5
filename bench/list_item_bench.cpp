// One wheel step of a 2000-row list on the main window: the scroll, the rows laid out again and
// the list repainted. Needs a display (run under xvfb-run). Budget: 4 ms.
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "ui/window/list_item_control.h"
#include "ui/window/text_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class Row : public Control::RectControl, public Control::ListItemBase {
public:
    explicit Row(Window::LayoutFrame& frame) : RectControl(frame, 0, 0, 0, 24) {
        widget = this;
        fillBrush = 17; // "ButtonBody"
    }
};

void ScrollStepOf2000Rows(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("lumora2_list_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("LUMORA2_DATA", folder.c_str(), 1);
    System::FileName::initializeVariableList();
    Setting::SettingService::acquire();
    Window::WindowMouseService::acquire();
    auto& window = Window::WindowService::acquire();
    // The surface gets its size once the window is shown.
    for (int i = 0; i < 5000 && window.renderTarget().width() < 400; ++i) {
        gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    {
        Media::PixelRect panel{0, 0, 400, 800};
        Window::LayoutFrame frame;
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        Control::ListItemControl list(frame, 0);
        for (int i = 0; i < 2000; ++i) list.addItem(std::make_unique<Row>(list.rowFrame()));
        list.updateLayout();
        Window::relayoutChildren(frame);
        if (window.renderTarget().width() < 400) state.SkipWithError("the window has no surface");
        int step = 0;
        for (auto _ : state) {
            // Down, then back up at the end, so every step scrolls.
            const int delta = (step++ / 100) % 2 == 0 ? -120 : 120;
            list.procWheel(10, 10, delta);
        }
    }
    Window::WindowService::release();
    Window::WindowMouseService::release();
    Setting::SettingService::release();
    std::filesystem::remove_all(folder);
}
BENCHMARK(ScrollStepOf2000Rows)->Unit(benchmark::kMicrosecond);

} // namespace
