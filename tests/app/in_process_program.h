#pragma once
// The editor's own start-up sequence run inside the test process on a fresh data folder, so that a
// test sees the services and hooks exactly as the program installs them. Needs a display.
#include "app/program_entry.h"
#include "app/startup_sequence.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_client.h"
#include "ui/window/window_service.h"

#include <functional>
#include <stdexcept>

namespace TestSupport {

// Asks for the main window without the program's panels.
struct BareWindow {};

class InProcessProgram {
public:
    // Builds every start-up step; the data folder is set up first, so `prepare` may write files
    // into it (settings, default-setting files) before any service reads them.
    template <typename Prepare>
    explicit InProcessProgram(Prepare prepare) {
        prepare(data_);
        build();
    }
    InProcessProgram() : InProcessProgram([](const DataFolder&) {}) {}
    // The window framework alone: no panel of the program is built.
    explicit InProcessProgram(BareWindow) : InProcessProgram(BareWindow{}, [](const DataFolder&) {}) {}
    template <typename Prepare>
    InProcessProgram(BareWindow, Prepare prepare) {
        state_.bareWindow = true;
        prepare(data_);
        build();
    }
    ~InProcessProgram();
    InProcessProgram(const InProcessProgram&) = delete;
    InProcessProgram& operator=(const InProcessProgram&) = delete;

    const DataFolder& data() const { return data_; }
    // What the start-up steps built into the program's panels (the menu bar's parts among them).
    App::Panels& panels() { return state_.panels; }

private:
    void build();

    DataFolder data_;
    App::ProgramState state_;
    App::StartupSequence sequence_;
};

// The program's panel of that type among the window's panels; null without one.
template <typename Panel>
Panel* findPanel() {
    if (!Window::WindowService::exists()) return nullptr;
    for (Window::WindowClient* panel : Window::WindowService::get().panels())
        if (auto* found = dynamic_cast<Panel*>(panel)) return found;
    return nullptr;
}

// The program's panel of that type; throws (failing the test) without one.
template <typename Panel>
Panel& requirePanel() {
    if (auto* found = findPanel<Panel>()) return *found;
    throw std::runtime_error("the program has no such panel");
}

// Handles the main loop's events until `done` answers true or the time-out passes; answers done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Handles the main loop's events for that long.
void pump(int ms);

} // namespace TestSupport
