#pragma once
// SIGTERM, SIGINT and SIGHUP, delivered through the GLib main loop rather than in a signal
// handler, so that the program can end the orderly way (exit listeners, settings written, services
// released). Main thread only.
#include <functional>

namespace System {

class TerminationSignals {
public:
    // From construction on, each SIGTERM, SIGINT or SIGHUP first raises the quiet exit (failures
    // are then logged, never shown: nobody is there to answer a box), then calls `onSignal` on the
    // main thread the next time the main loop, or a dialog's or menu's nested loop, runs.
    explicit TerminationSignals(std::function<void()> onSignal);
    // Stops watching the three signals.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
    unsigned terminate_ = 0;
    unsigned interrupt_ = 0;
    unsigned hangUp_ = 0;
};

// Answers every open dialog as if its frame had been closed (the "no" side of any question) and
// closes every open menu without a choice, so that no box or menu holds the program up once it has
// been told to end.
void dismissOpenDialogs();

} // namespace System
