#pragma once
// The program entry: prepares the process, builds every service in one fixed order, runs the
// main loop, and at exit runs the exit listeners and releases everything in reverse order.
#include "app/panels.h"
#include "app/startup_sequence.h"

#include <functional>
#include <string_view>

namespace App {

// Exit codes of the program.
enum ExitCode : int {
    ExitNormal = 0,
    ExitFailedStart = 1, // a step of the start-up failed; nothing was left running
    ExitFatalError = 2, // the loop, the exit listeners or a release failed
};

// Thrown by a step that has already shown its failure: the exit code says so, nothing is shown again.
struct ReportedFailure {};

// Thrown by the exit steps when a thread they wait for did not end in time: the releases are
// skipped, since they would wait for it too or free what it uses.
struct AbandonedThreads {};

// Shows a failure to the user (the exception box).
using FailureReport = std::function<void(std::string_view text)>;

// Builds the sequence; on a failure (already unwound by the sequence) reports it once and
// answers ExitFailedStart. Otherwise runs the loop, then the exit steps, then releases the
// sequence; each failure there is reported and makes the answer ExitFatalError, and the steps
// after it still run. Exit steps that abandoned a thread skip the releases: the exit code goes to
// endWithoutReleases (the program ends the process there), then is answered.
int runStartupSequence(StartupSequence& sequence, const std::function<void()>& loop,
                       const std::function<void()>& atExit, const FailureReport& report,
                       const std::function<void(int)>& endWithoutReleases = {});

// What the program entry keeps between its steps.
struct ProgramState {
    bool displayOpened = false;
    bool endRequested = false; // a termination signal came before the loop ran
    // The services without the main window and without the start listeners (bench_render): no
    // display is needed, and no command-line or resume project is opened.
    bool windowless = false;
    // The window without its panels (tests of the window framework with panels of their own).
    bool bareWindow = false;
    // The preview panel built hidden, so that it renders nothing (tests that count renders).
    bool previewHidden = false;
    // The panels the steps build; released by them in reverse before this goes.
    Panels panels;
};

// Adds the program's start-up steps, in order, to the sequence.
void addProgramSteps(StartupSequence& sequence, ProgramState& state);

// What runs between the main loop and the releases: the waveform cache closes, the exit listeners
// run, the settings are written, then the render threads and playback stop. Throws
// AbandonedThreads when a render thread has not ended a few seconds after running scripts were
// asked to stop.
void runExitSteps();

// The whole program; answers the process exit code.
int runProgram(int argc, char** argv);

} // namespace App
