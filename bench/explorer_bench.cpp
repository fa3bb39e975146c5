// The folder browser on the main window: a folder of 20 000 files listed (as the window gets it,
// batch by batch from the main loop) and sorted by name, budget 0.5 s; and one repaint of the
// details view with 40 rows in view, budget 5 ms. Needs a display (run under xvfb-run).
#include "bench/main_window_bench.h"
#include "ui/window/explorer_control.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class Host : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

// A folder of that many files with names of mixed digits, removed at the end.
class FileFolder {
public:
    explicit FileFolder(int count)
        : path_(std::filesystem::temp_directory_path() / ("lumora2_explorer_files_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
        for (int i = 0; i < count; ++i) std::ofstream(path_ / ("clip " + std::to_string(i * 7919 % count) + ".mp4"));
    }
    ~FileFolder() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Runs the body with a browser 600 wide on the main window, as high as the rows in view need.
void withExplorer(benchmark::State& state, int files, int rowsInView,
                  const std::function<void(Control::ExplorerControl&, const std::string&)>& body) {
    BenchSupport::withMainWindow(state, "explorer", [&](Window::WindowService&) {
        const FileFolder folder(files);
        Media::PixelRect panel{0, 0, 600, 400};
        Window::LayoutFrame frame;
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        Host host(frame, 0, 0, 0, 0);
        Control::ExplorerControl explorer(host, 0, 0, 0, 0);
        panel.height = explorer.headerHeight() + rowsInView * explorer.rowHeight();
        Window::relayoutChildren(frame);
        body(explorer, folder.path());
    });
}

void ListAndSort20000ByName(benchmark::State& state) {
    withExplorer(state, 20000, 20, [&](Control::ExplorerControl& explorer, const std::string& folder) {
        for (auto _ : state) {
            explorer.browseToPath(folder);
            while (explorer.isListing()) g_main_context_iteration(nullptr, TRUE);
        }
        if (explorer.entries.size() != 20000)
            state.SkipWithError(("listed " + std::to_string(explorer.entries.size()) + " of 20000").c_str());
    });
}
BENCHMARK(ListAndSort20000ByName)->Unit(benchmark::kMillisecond);

void DetailsRepaintOf40Rows(benchmark::State& state) {
    withExplorer(state, 200, 40, [&](Control::ExplorerControl& explorer, const std::string& folder) {
        explorer.browseToPath(folder);
        while (explorer.isListing()) g_main_context_iteration(nullptr, TRUE);
        state.counters["rows"] = (explorer.controlRect.height - explorer.headerHeight()) / explorer.rowHeight();
        for (auto _ : state) explorer.procPaint();
    });
}
BENCHMARK(DetailsRepaintOf40Rows)->Unit(benchmark::kMicrosecond);

} // namespace
