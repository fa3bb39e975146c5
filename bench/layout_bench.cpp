// One step of a separator drag over 20 docked panels, as the window does it on each pointer move:
// moving the collected edges, normalising the five areas, placing every panel and drawing the
// separators and borders on a 1920 x 1080 surface. Budget: 2 ms.
#include "bench/bench_folder.h"
#include "foundation/file_name.h"
#include "foundation/main_ini.h"
#include "foundation/setting_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/panel_layout.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class Layout : public Window::PanelLayout {
public:
    int layoutWidth() const override { return 1920 + 4 - 2; }
    int layoutHeight() const override { return 1080 + 4 - 20; }
    int separatorSize() const override { return 4; }
    void redrawLayout() override {
        PanelLayout::redrawLayout();
        std::vector<Window::PanelFrame> frames;
        for (const Window::WindowClient* panel : panels()) {
            const Media::PixelRect& r = panel->clientRect;
            frames.push_back({r.x, r.y, r.width, r.height, isDragged(*panel)});
        }
        Window::drawSeparatorsAndBorders(target, frames, brushes, separatorSize(), layoutWidth(), layoutHeight(), true);
    }

    Window::WindowRenderTarget target;
    Window::BrushSet brushes; // the installed style's colours
};

class Panel : public Window::WindowClient {
public:
    Panel(Layout& layout, int index, const DefaultLayout& place)
        : WindowClient(layout, "panel", "Window.bench" + std::to_string(index), place) {}
    void procPaint() override {}
};

void DragStepOver20Panels(benchmark::State& state) {
    // The installed style; the user's files go to a folder of this run.
    const BenchSupport::TempFolder folder("layout_bench");
    ::setenv("LUMORA2_DATA", folder.path().c_str(), 1);
    System::FileName::initializeVariableList();
    Window::WindowMouseService::acquire();
    Setting::SettingService::acquire(Setting::SystemQuery([] { return Setting::SystemInfo{}; }));
    Setting::MainIni::acquire().clear();
    {
        Layout layout;
        layout.target.resize(1920, 1080);
        std::vector<std::unique_ptr<Panel>> panels;
        // Five stacked on the left, five on the right, ten side by side in the centre.
        for (int i = 0; i < 5; ++i) {
            const float top = static_cast<float>(i) / 5, bottom = static_cast<float>(i + 1) / 5;
            panels.push_back(
                std::make_unique<Panel>(layout, i, Window::WindowClient::DefaultLayout{0, top, 0.2f, bottom, 0}));
            panels.push_back(
                std::make_unique<Panel>(layout, 5 + i, Window::WindowClient::DefaultLayout{0.8f, top, 1, bottom, 1}));
        }
        for (int i = 0; i < 10; ++i) {
            const float left = 0.2f + 0.06f * static_cast<float>(i);
            panels.push_back(std::make_unique<Panel>(layout, 10 + i,
                                                     Window::WindowClient::DefaultLayout{left, 0, left + 0.06f, 1, 4}));
        }
        layout.normalizeLayout();
        const int x = static_cast<int>(static_cast<float>(layout.layoutWidth()) * 0.2f) - 2;
        if (!layout.hitSeparator(x, 100) || !layout.collectSeparatorClients()) {
            state.SkipWithError("no separator at the left area's edge");
        } else {
            int step = 0;
            for (auto _ : state) layout.dragSeparator(++step % 2 == 0 ? 40 : -40, 0);
        }
        panels.clear();
    }
    Setting::MainIni::release();
    Setting::SettingService::release();
    Window::WindowMouseService::release();
}
BENCHMARK(DragStepOver20Panels)->Unit(benchmark::kMicrosecond);

} // namespace
