#include "tests/app/in_process_program.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace TestSupport {

void InProcessProgram::build() {
    state_.displayOpened = gtk_init_check(nullptr, nullptr);
    // The preview renders the scene after every change, so tests that count renders or read the
    // workers' results would see its frames too: it starts hidden here, and its own tests show it.
    state_.previewHidden = true;
    App::addProgramSteps(sequence_, state_);
    sequence_.build();
}

InProcessProgram::~InProcessProgram() {
    try {
        sequence_.release();
    } catch (...) {
        // A failed release is reported by the test that looks at the files; nothing to add here.
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Events can arrive faster than they are handled (a playing timeline): look at the
        // condition at least every 100 ms instead of only once the queue runs dry.
        const auto drained = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        while (gtk_events_pending() && std::chrono::steady_clock::now() < drained) gtk_main_iteration_do(FALSE);
        if (done()) return true;
        if (!gtk_events_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

void pump(int ms) {
    pumpUntil([] { return false; }, ms);
}

} // namespace TestSupport
