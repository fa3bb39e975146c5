#pragma once
// What the benchmarks that draw on the real main window share: a data folder of their own, the
// setting, mouse and window services, and the window shown until its surface has its size. Needs
// a display (run under xvfb-run); without one the benchmark is skipped.
#include "bench/bench_folder.h"
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace BenchSupport {

// Runs the body with the services up and the window shown; `name` tells the data folders apart.
inline void withMainWindow(benchmark::State& state, const std::string& name,
                           const std::function<void(Window::WindowService&)>& body) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    const TempFolder folder(name + "_bench");
    ::setenv("LUMORA2_DATA", folder.path().c_str(), 1);
    System::FileName::initializeVariableList();
    Setting::SettingService::acquire();
    Window::WindowMouseService::acquire();
    auto& window = Window::WindowService::acquire();
    // The surface gets its size once the window is shown.
    for (int i = 0; i < 5000 && window.renderTarget().width() < 400; ++i) {
        gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    if (window.renderTarget().width() < 400)
        state.SkipWithError("the window has no surface");
    else
        body(window);
    Window::WindowService::release();
    Window::WindowMouseService::release();
    Setting::SettingService::release();
}

} // namespace BenchSupport
