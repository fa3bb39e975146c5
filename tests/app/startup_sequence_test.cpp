/*
 * Checks how named start-up steps are built in order, unwound after a failure and released in
 * reverse, and how a whole run turns its outcome into an exit code and error reports. Recorder
 * supplies five steps that log into one event list, and runWith logs the main loop and the exit
 * callback into the same list, so a single comparison covers the order across all phases.
 * expectedUnwind computes that list for a failed build. The last two tests fill a sequence with
 * the program's real steps, one reading their names and the other letting the first step fail.
 */
#include "app/program_entry.h"
#include "app/startup_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Five steps that write "+n" when built and "-n" when released; step `failAt` (1-based) throws.
struct Recorder {
    // Shared by the steps and by runWith. It is declared before the sequence and so destroyed
    // after it, which keeps it alive as long as the callables that write to it.
    std::vector<std::string> events;
    // The steps capture this, so a Recorder must stay where it was constructed; a copy or move
    // would leave them writing to the old one. Helpers take it by reference.
    App::StartupSequence sequence;

    // Steps count from 1, so the default 0 matches none of them and nothing throws.
    explicit Recorder(int failAt = 0, int failReleaseAt = 0) {
        for (int n = 1; n <= 5; ++n) {
            sequence.add(
                "step" + std::to_string(n),
                [this, n, failAt] {
                    // Throws before logging, so a step that fails to build leaves no "+n" behind.
                    if (n == failAt) throw std::runtime_error("step " + std::to_string(n) + " failed");
                    events.push_back("+" + std::to_string(n));
                },
                [this, n, failReleaseAt] {
                    // Logs before throwing, the other way round from the build, so a failing
                    // release still shows that it was reached.
                    events.push_back("-" + std::to_string(n));
                    if (n == failReleaseAt) throw std::runtime_error("release " + std::to_string(n) + " failed");
                });
        }
    }
};

// The failing step appears in neither half: failAt 3 gives +1, +2, -2, -1, and failAt 1 gives an
// empty list.
std::vector<std::string> expectedUnwind(int failAt) {
    std::vector<std::string> expected;
    for (int n = 1; n < failAt; ++n) expected.push_back("+" + std::to_string(n));
    for (int n = failAt - 1; n >= 1; --n) expected.push_back("-" + std::to_string(n));
    return expected;
}

TEST(StartupSequence, BuildsInOrderAndReleasesInReverse) {
    Recorder r;
    r.sequence.build();
    EXPECT_EQ(r.sequence.builtCount(), 5u);
    r.sequence.release();
    EXPECT_EQ(r.events, (std::vector<std::string>{"+1", "+2", "+3", "+4", "+5", "-5", "-4", "-3", "-2", "-1"}));
    // The count falls back to 0, so it tells how many steps stand built now and not how many ever
    // were.
    EXPECT_EQ(r.sequence.builtCount(), 0u);
}

TEST(StartupSequence, FailureAtEachStepUnwindsTheBuiltOnesInReverse) {
    for (int failAt = 1; failAt <= 5; ++failAt) {
        // A new Recorder for each round, because its failing step is fixed at construction and its
        // events must start empty.
        Recorder r(failAt);
        EXPECT_THROW(r.sequence.build(), std::runtime_error) << failAt;
        EXPECT_EQ(r.events, expectedUnwind(failAt)) << "failure at step " << failAt;
        EXPECT_EQ(r.sequence.builtCount(), 0u);
        // The unwinding does not move the current step: it still names the one that failed, so the
        // caller can tell which it was after build() has thrown.
        EXPECT_EQ(r.sequence.currentStep(), "step" + std::to_string(failAt));
    }
}

// Each built step's time is kept in build order for the start-up log, and only while it is built.
TEST(StartupSequence, KeepsTheTimeOfEachBuiltStep) {
    App::StartupSequence sequence;
    sequence.add("quick", [] {});
    sequence.add("slow", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    sequence.add("fails", [] { throw std::runtime_error("no"); });
    EXPECT_THROW(sequence.build(), std::runtime_error);
    EXPECT_TRUE(sequence.stepTimes().empty()); // the unwound steps went with their times

    // The same two steps without the failing one, since a failed build keeps no times to look at.
    App::StartupSequence whole;
    whole.add("quick", [] {});
    whole.add("slow", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    whole.build();
    // An assertion and not an expectation, because the lines below index both entries.
    ASSERT_EQ(whole.stepTimes().size(), 2u);
    EXPECT_EQ(whole.stepTimes()[0].name, "quick");
    EXPECT_EQ(whole.stepTimes()[1].name, "slow");
    // Only a lower bound is checked. sleep_for blocks for at least the given time but may take
    // longer on a busy machine.
    EXPECT_GE(whole.stepTimes()[1].time, std::chrono::milliseconds(20));
    whole.release();
    EXPECT_TRUE(whole.stepTimes().empty());
}

TEST(StartupSequence, StepsWithoutReleaseAreSkippedOnTheWayBack) {
    std::vector<std::string> events;
    App::StartupSequence sequence;
    sequence.add(
        "a", [&] { events.push_back("+a"); }, [&] { events.push_back("-a"); });
    // This step has no release callable. The unwinding has to pass over it and still reach "a", so
    // "-a" follows "+b" directly.
    sequence.add("b", [&] { events.push_back("+b"); });
    sequence.add("c", [] { throw std::runtime_error("c"); });
    EXPECT_THROW(sequence.build(), std::runtime_error);
    EXPECT_EQ(events, (std::vector<std::string>{"+a", "+b", "-a"}));
}

TEST(StartupSequence, AFailingReleaseDoesNotStopTheOthers) {
    // Nothing fails while building; the release of step 3 throws.
    Recorder r(0, 3);
    r.sequence.build();
    // Drops the build events so that the comparison below covers the releases alone.
    r.events.clear();
    // The error is not swallowed: steps 2 and 1 are still released after step 3 has thrown, and
    // the exception then leaves release().
    EXPECT_THROW(r.sequence.release(), std::runtime_error);
    EXPECT_EQ(r.events, (std::vector<std::string>{"-5", "-4", "-3", "-2", "-1"}));
}

// What one run produced. The report texts are stored as strings because the callback receives only
// a view, which need not stay valid after the call.
struct Outcome {
    int code = -1;
    std::vector<std::string> reports;
    std::vector<std::string> order;
};

// Runs the recorder's sequence through the program's run function. Either callable may be empty,
// in which case the phase is only logged.
Outcome runWith(Recorder& r, std::function<void()> loop, std::function<void()> atExit) {
    Outcome run;
    run.code = App::runStartupSequence(
        r.sequence,
        [&] {
            // Logged before the call, here and in the exit callback, so a phase that throws still
            // appears in the events.
            r.events.push_back("loop");
            if (loop) loop();
        },
        [&] {
            r.events.push_back("exit");
            if (atExit) atExit();
        },
        [&](std::string_view text) { run.reports.emplace_back(text); });
    return run;
}

TEST(ProgramEntry, FailedStartReportsOnceAfterUnwindingAndExitsNonZero) {
    for (int failAt = 1; failAt <= 5; ++failAt) {
        Recorder r(failAt);
        // Empty callables suffice: had either phase been entered, "loop" or "exit" would be in the
        // events.
        const Outcome run = runWith(r, {}, {});
        EXPECT_EQ(run.code, App::ExitFailedStart);
        ASSERT_EQ(run.reports.size(), 1u);
        // The report is the text of the exception thrown by the step itself.
        EXPECT_EQ(run.reports[0], "step " + std::to_string(failAt) + " failed");
        // Neither the loop nor the exit listeners run after a failed start.
        EXPECT_EQ(r.events, expectedUnwind(failAt));
    }
}

TEST(ProgramEntry, NormalRunExitsZeroWithExitStepsBeforeTheReleases) {
    Recorder r;
    const Outcome run = runWith(r, {}, {});
    EXPECT_EQ(run.code, App::ExitNormal);
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"+1", "+2", "+3", "+4", "+5", "loop", "exit", "-5", "-4", "-3", "-2", "-1"}));
}

TEST(ProgramEntry, AFatalErrorStillShutsDownInOrderAndExitsNonZero) {
    // One failure scenario: which phases throw, and how many reports the run should make. A
    // releaseThrowsAt of 0 means that no release throws.
    struct Case {
        const char* name;
        bool loopThrows;
        bool exitThrows;
        int releaseThrowsAt;
        std::size_t reports;
        bool loopReportedItself = false;
    };
    // Each failing phase is reported on its own, so a failing loop together with a failing release
    // makes two reports, not one for the run.
    const Case cases[] = {
        {"loop", true, false, 0, 1},
        {"exit listeners", false, true, 0, 1},
        {"release", false, false, 2, 1},
        {"loop and release", true, false, 4, 2},
        // The edit service shows a loop failure itself (and keeps a backup): not shown twice.
        {"loop failure already shown", true, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        Recorder r(0, c.releaseThrowsAt);
        const Outcome run = runWith(
            r,
            [&] {
                // Tested first, so loopThrows makes no difference in a case that sets both flags.
                if (c.loopReportedItself) throw App::ReportedFailure{};
                if (c.loopThrows) throw std::runtime_error("loop failed");
            },
            [&] {
                if (c.exitThrows) throw std::runtime_error("exit failed");
            });
        // The code is the fatal one in every case, even where nothing is reported because the loop
        // has already shown its failure.
        EXPECT_EQ(run.code, App::ExitFatalError) << c.name;
        EXPECT_EQ(run.reports.size(), c.reports) << c.name;
        // All cases expect the same full list: a failure in the loop, the exit callback or one
        // release does not cut short the phases and releases after it.
        EXPECT_EQ(r.events, (std::vector<std::string>{"+1", "+2", "+3", "+4", "+5", "loop", "exit", "-5", "-4", "-3",
                                                      "-2", "-1"}))
            << c.name;
    }
}

// Exit steps that left a thread behind skip every release (they would wait for the thread, or
// free what it uses) and hand the run's exit code to the end of the process, failed loop or not.
TEST(ProgramEntry, AbandonedThreadsSkipTheReleasesAndKeepTheExitCode) {
    for (const bool loopFails : {false, true}) {
        Recorder r;
        // Collects the codes given to the end callback. Comparing it with a list of one element
        // also proves that the callback ran exactly once.
        std::vector<int> ended;
        const int code = App::runStartupSequence(
            r.sequence,
            [&] {
                if (loopFails) throw std::runtime_error("loop failed");
            },
            [] { throw App::AbandonedThreads{}; }, [](std::string_view) {},
            [&](int exitCode) { ended.push_back(exitCode); });
        // Abandoned threads are not an error in themselves: the code depends only on whether the
        // loop failed.
        const int expected = loopFails ? App::ExitFatalError : App::ExitNormal;
        EXPECT_EQ(code, expected);
        EXPECT_EQ(ended, std::vector<int>{expected});
        // The callbacks here do not log, so the list holds the builds alone; the absence of any
        // "-n" shows that the releases were skipped.
        EXPECT_EQ(r.events, (std::vector<std::string>{"+1", "+2", "+3", "+4", "+5"}));
        EXPECT_EQ(r.sequence.builtCount(), 5u);
        // This run left no real thread behind, so the skipped releases can be made up for here,
        // after the events have been compared.
        r.sequence.release();
    }
}

// The window maps at "Initializing", before the fonts, the GPU context and the other services it
// does not draw with.
TEST(ProgramEntry, ServicesAreBuiltInTheirOrder) {
    App::StartupSequence sequence;
    App::ProgramState state;
    // Only registers the steps. The test never calls build(), so it reads the order without
    // starting a single service.
    App::addProgramSteps(sequence, state);
    const std::vector<std::string> services = {"gtk_init",
                                               "Setting::SettingService",
                                               "MainThreadPriority",
                                               "Logger",
                                               "Translate::TranslateService",
                                               "Media::ImageService",
                                               "Event::EventService",
                                               "Window::ShortcutTable",
                                               "Window::WindowMouseService",
                                               "Window::WindowService",
                                               "Window::WindowMenuManager",
                                               "wiring: shortcuts",
                                               "wiring: tooltips",
                                               "Initializing",
                                               "Media::MediaService",
                                               "Media::Direct2DService",
                                               "Media::Direct3DService",
                                               "Media::XAudio2Service",
                                               "Resource::ResourceService",
                                               "wiring: media",
                                               "Plugin::InputService",
                                               "Plugin::OutputService",
                                               "Plugin::ScriptService",
                                               "Cache::CacheService",
                                               "Effect::EffectService",
                                               "wiring: model",
                                               "Undo::UndoService",
                                               "Edit::EditService",
                                               "Render::RenderService",
                                               "wiring: playback",
                                               "Component::EditComponent",
                                               "Component::StatusComponent",
                                               "Component::PreviewEditComponent",
                                               "Component::SettingComponent",
                                               "Component::EffectColorSettingComponent",
                                               "Component::EffectTimeSettingComponent",
                                               "Component::EffectTextSettingComponent",
                                               "output job before the render object",
                                               "wiring: hooks",
                                               "panels: scene list, object list",
                                               "panels: media explorers",
                                               "Component::LogComponent",
                                               "menus"};
    const auto names = sequence.stepNames();
    // Has to hold before the next line, which takes services.size() names from the front and would
    // otherwise run past the end.
    ASSERT_GE(names.size(), services.size());
    // Compares only the front of the list. A step added after "menus" passes, while one inserted,
    // renamed or moved before it fails here.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + services.size()), services);
    // The start listeners run last, right before the loop.
    EXPECT_EQ(names.back(), "start listeners");
}

TEST(ProgramEntry, WithoutADisplayTheStartFailsAtItsFirstStep) {
    App::StartupSequence sequence;
    App::ProgramState state; // displayOpened stays false
    App::addProgramSteps(sequence, state);
    EXPECT_THROW(sequence.build(), std::exception);
    // The first step is the one that failed and nothing counts as built, so no later service was
    // started without a display.
    EXPECT_EQ(sequence.currentStep(), "gtk_init");
    EXPECT_EQ(sequence.builtCount(), 0u);
}

} // namespace
