// The output service: its registry of savers and the run of one job, with a fake saver, fake render
// workers and a journal of what the window was asked.
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "tests/io/output_fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TestSupport::FakeSaver;
using TestSupport::ScriptedJob;
using Result = System::MessageBox::Result;
using JobResult = Plugin::OutputService::JobResult;

// Checks which savers the output service holds and how it carries one job from start to end.
// outputFile() gets a job from the saver at an index, blocks the window's input and runs save() on
// the worker. The end is a command posted to the main thread, so a job counts as running until
// that is dispatched; finishJob() waits for the worker first and dispatches second. What happened
// is then read from the log, the shell journal, the message box and the source's counters.
class OutputRegistry : public TestSupport::OutputServiceFixture {};

TEST_F(OutputRegistry, SaversAreRegisteredInOrderWithTheirGroups) {
    // The ini value must exist before the service is built, because registration reads it. It
    // replaces the position 1 that the second saver would otherwise get; the first has no value
    // and takes position 0.
    ini->getOrCreateValue("Output.second", "order").text = "7";
    auto& output = build([](Plugin::OutputService& s) {
        s.registerPlugin<FakeSaver>("first");
        s.registerPlugin<FakeSaver>("second");
    });
    ASSERT_EQ(output.plugins().size(), 2u);
    EXPECT_EQ(output.plugins()[0]->name, "first");
    EXPECT_EQ(output.plugins()[0]->order, 0);
    EXPECT_EQ(output.plugins()[0]->sectionName(), "Output.first");
    EXPECT_EQ(output.plugins()[1]->order, 7);
    EXPECT_TRUE(log.contains("Plugin::OutputService::registerPlugin: register output plugin [first]"));
    EXPECT_TRUE(log.contains("register output plugin [second]"));
    // The groups are written back when the savers go.
    output.plugins()[0]->order = 3;
    // The test holds no saver of its own, so they go with the service and write their groups. The
    // output reference is dead after this line.
    service.reset();
    EXPECT_EQ(ini->getSection("Output.first").findValue("order").text, "3");
}

TEST_F(OutputRegistry, ASaverThatFailsIsReportedOnceAndTheOthersCloseUp) {
    auto& output = build([](Plugin::OutputService& s) {
        s.registerPlugin<FakeSaver>("first");
        s.registerPlugin<TestSupport::FailingSaver>();
        s.registerPlugin<FakeSaver>("third");
    });
    ASSERT_EQ(output.plugins().size(), 2u);
    EXPECT_EQ(output.plugins()[1]->name, "third");
    // The order comes from the number of savers already held and not from the number of attempts,
    // so the failure leaves no gap.
    EXPECT_EQ(output.plugins()[1]->order, 1);
    ASSERT_EQ(boxes(), 1);
    // The report names the type and not the saver's own name, as the constructor threw before
    // there was a finished object to ask.
    EXPECT_EQ(box->requests[0].text, "failed to register output plugin. [TestSupport::FailingSaver]\n\nno codec here");
}

TEST_F(OutputRegistry, TheBaseSaverHasNoSettingDialogAndShowsItsName) {
    FakeSaver saver("plain");
    EXPECT_EQ(saver.getSettingText(), "plain");
    try {
        saver.showSetting();
        FAIL() << "no exception";
    } catch (const System::Exception& error) {
        // Only parts of the text are compared: the message, and the name of the function that
        // threw it.
        EXPECT_NE(System::exceptionText(error).find("not implement."), std::string::npos);
        EXPECT_NE(System::exceptionText(error).find("Plugin::OutputPlugin::showSetting"), std::string::npos);
    }
}

TEST_F(OutputRegistry, TheSaveDialogGetsTheFiltersAndTheSaverWithASettingDialog) {
    auto& output = build();
    FakeSaver saver("dialog");
    const System::FileFilter* shown = nullptr;
    Plugin::OutputPlugin* settingSaver = nullptr;
    output.seams.saveFileDialog = [&](std::string& path, const System::FileFilter& filter, Plugin::OutputPlugin* s) {
        // Addresses are kept so that the checks below can tell the saver's own filter and the
        // saver itself from copies.
        shown = &filter;
        settingSaver = s;
        path = "/tmp/chosen.fake";
        return true;
    };
    std::string path = "/tmp/proposed.fake";
    EXPECT_TRUE(saver.showSaveDialog(output, path));
    // The path goes in as the proposal and comes back as the user's choice in the same string.
    EXPECT_EQ(path, "/tmp/chosen.fake");
    EXPECT_EQ(shown, &saver.fileFilter);
    EXPECT_EQ(settingSaver, &saver);
    // Without a dialog the answer is a cancel.
    output.seams.saveFileDialog = nullptr;
    EXPECT_FALSE(saver.showSaveDialog(output, path));
}

// Registers two savers for the job tests: index 0 shows a notice when it completes, index 1 does
// not. The fixture shares ownership of both, so a test can change their bodies after the service
// is built.
class OutputRun : public TestSupport::OutputServiceFixture {
protected:
    void SetUp() override {
        OutputServiceFixture::SetUp();
        build([this](Plugin::OutputService& s) {
            saver = s.registerPlugin<FakeSaver>("fake");
            quiet = s.registerPlugin<FakeSaver>("image", false);
        });
    }
    void TearDown() override {
        // A test may end with its job still writing. This lets the writer's loop finish, so that
        // the release of the service does not depend on an abort alone.
        release = true;
        // The savers' settings are written back into the main ini when the last holder goes, so
        // they go before the fixture releases the ini.
        saver.reset();
        quiet.reset();
        OutputServiceFixture::TearDown();
    }

    // A save that writes frames until it is told to stop or to abort, as a writer does.
    void writeUntilReleased(FakeSaver& s) {
        s.body = [this](ScriptedJob& job) {
            job.progress.total = job.frameCount;
            // The index wraps around, so the job lasts as long as the test needs and not just for
            // 30 frames. The release flag is tested before the abort flag, so a released writer
            // ends with true.
            for (int i = 0; !release; i = (i + 1) % job.frameCount) {
                // False together with a set abort flag ends as a cancel; false without it is a
                // failure.
                if (job.abortFlag) return false;
                job.getVideoFrame(job.startFrame + i, Media::DxgiFormat::B8G8R8X8Unorm, 1);
                job.progress.done = i;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        };
    }
    void pressEscape(Result answer) {
        // The answer has to be queued first, because the question is asked and answered inside the
        // filter call.
        box->answers.push_back(answer);
        ASSERT_TRUE(journal.inputFilter);
        // False comes back for either answer: the key press is used up by the question and goes no
        // further.
        EXPECT_FALSE(journal.inputFilter(false));
    }
    bool logged(const std::string& text) const { return log.contains("Plugin::OutputService::outputFileEnd: " + text); }

    std::shared_ptr<FakeSaver> saver;
    std::shared_ptr<FakeSaver> quiet;
    // Atomic because the main thread sets it while the worker's loop reads it.
    std::atomic<bool> release{false};
};

TEST_F(OutputRun, AJobRunsOnTheWorkerWithProgressAndEndsOnCommandSeven) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onWorker{false};
    saver->body = [&](ScriptedJob& job) {
        onWorker = std::this_thread::get_id() != mainThread;
        job.progress.total = job.frameCount;
        for (int i = 0; i < job.frameCount; ++i) {
            if (!job.getVideoFrame(job.startFrame + i, Media::DxgiFormat::B8G8R8X8Unorm, 1)) return false;
            job.progress.done = i + 1;
        }
        return true;
    };
    // Set before outputFile(), since the size is handed to the source as the job starts.
    source->scene.width = 64;
    source->scene.height = 36;
    service->outputFile(0);
    // This holds even if the worker is already through: the job is let go by the end command,
    // which has not been dispatched yet.
    EXPECT_NE(service->runningJob(), nullptr);
    EXPECT_TRUE(log.contains("Plugin::OutputService::outputFile: export file start : /tmp/out.fake"));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"input off", "footer ファイル出力中", "timer on"}));
    EXPECT_EQ(service->runningJob()->progress.startTick.load(), journal.clock);
    // The source hears of the job and its frames' size as it starts.
    EXPECT_EQ(source->jobsBegun, (std::vector<std::pair<int, int>>{{64, 36}}));
    ASSERT_TRUE(journal.timerCallback);

    finishJob();
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(service->runningJob(), nullptr);
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_EQ(service->lastResult(), JobResult::Complete);
    // One request for each of the frames 0 to 29, so nothing was rendered twice.
    EXPECT_EQ(source->totalFramesAsked(), 30);
    // The end undoes the start: the timer stops before the footer is emptied, and input comes back
    // after that. An older notice is closed before the new one is shown.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"input off", "footer ファイル出力中", "timer on", "timer off",
                                                       "footer ", "input on", "notice closed"}));
    EXPECT_EQ(journal.notices, (std::vector<std::string>{"Lumora Pelvan2 / ファイル出力が完了しました / 5000"}));
    EXPECT_EQ(boxes(), 0);
    // The caches are empty again, and a frame the source rendered ahead is dropped.
    EXPECT_TRUE(service->frameCache().storedKeys().empty());
    EXPECT_EQ(source->aheadDrops, 1);
}

TEST_F(OutputRun, ASaverWithoutTheNotifyFlagCompletesWithoutANotice) {
    // This saver has no body, so its save returns true at once.
    service->outputFile(1);
    finishJob();
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_TRUE(journal.notices.empty());
}

TEST_F(OutputRun, TheNoticeIsTakenDownByTheExitListenersAndBeforeTheNextOne) {
    service->outputFile(0);
    finishJob();
    service->outputFile(0);
    finishJob();
    EXPECT_EQ(journal.notices.size(), 2u);
    // The runs before have closed notices too; clearing leaves just the calls made by the exit
    // listeners.
    journal.calls.clear();
    events.exitListeners.raise();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"notice closed"}));
}

TEST_F(OutputRun, AJobIsStartedOnlyWhenNoneRunsAndTheDialogWasNotCancelled) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    // While a job runs, the service must return before it reaches a saver. Otherwise a save dialog
    // would open for a job that cannot start, and the created counts would go up.
    service->outputFile(0);
    service->outputFile(1);
    EXPECT_EQ(saver->created, 1);
    EXPECT_EQ(quiet->created, 0);
    release = true;
    finishJob();

    journal.calls.clear();
    saver->cancel = true;
    // The first job logged its start, which would hide whether the cancelled one did.
    log.clear();
    service->outputFile(0);
    EXPECT_EQ(service->runningJob(), nullptr);
    EXPECT_FALSE(log.contains("export file start"));
    // Input must not be blocked before the saver has delivered a job, as no end command would come
    // to turn it on again.
    EXPECT_TRUE(journal.calls.empty());
}

TEST_F(OutputRun, ABadIndexIsRefused) {
    // Two savers are registered, so 2 is the first index past the end.
    for (const int index : {-1, 2, 100}) {
        try {
            service->outputFile(index);
            FAIL() << index;
        } catch (const System::Exception& error) {
            EXPECT_NE(System::exceptionText(error).find("not found output plugin."), std::string::npos) << index;
        }
    }
}

TEST_F(OutputRun, EscapeAndOkAbortTheJobWithoutANotice) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    pressEscape(Result::Ok);
    ASSERT_EQ(boxes(), 1);
    const auto& question = box->requests[0];
    EXPECT_EQ(question.text, "ファイル出力を中断しますか？");
    EXPECT_EQ(question.caption, "Lumora Pelvan2");
    EXPECT_EQ(question.icon, System::MessageBox::Icon::Warning);
    EXPECT_EQ(question.buttons, System::MessageBox::Buttons::OkCancel);
    EXPECT_EQ(source->playbackStops, 1);
    // The flag is only a request. The job stays the running one until its writer has seen the flag
    // and the end has been dispatched.
    EXPECT_TRUE(service->runningJob()->abortFlag);
    // Once aborted, further presses ask nothing.
    EXPECT_FALSE(journal.inputFilter(true));
    EXPECT_EQ(boxes(), 1);

    finishJob();
    EXPECT_TRUE(logged("export file cancel"));
    EXPECT_EQ(service->lastResult(), JobResult::Cancel);
    EXPECT_TRUE(journal.notices.empty());
    EXPECT_EQ(source->aheadDrops, 1);
}

TEST_F(OutputRun, EscapeAndCancelLetTheJobRunOn) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    pressEscape(Result::Cancel);
    box->answers.push_back(Result::Cancel);
    EXPECT_FALSE(journal.inputFilter(true)); // a close request asks the same
    EXPECT_EQ(boxes(), 2);
    EXPECT_FALSE(service->runningJob()->abortFlag);
    release = true;
    finishJob();
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_EQ(journal.notices.size(), 1u);
}

// The job ends while the user is still asked (the box's loop runs the end): the question goes by
// itself, and the user is told the file is complete, which it is.
TEST_F(OutputRun, AJobEndingWhileTheUserIsAskedTakesTheQuestionBack) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    // finishJob() dispatches the end command while the filter is still waiting for its answer. The
    // running job is gone when the box returns, so a job pointer taken before the question is no
    // longer valid then.
    box->whileOpen = [this](const System::MessageBox::Request&) {
        release = true;
        finishJob();
    };
    pressEscape(Result::Ok);
    ASSERT_EQ(boxes(), 1);
    const auto withdrawal = box->requests[0].withdrawal;
    ASSERT_TRUE(withdrawal);
    EXPECT_TRUE(withdrawal->withdrawn());
    EXPECT_EQ(box->answers.size(), 1u); // the OK queued for it was never given
    EXPECT_EQ(service->runningJob(), nullptr);
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_EQ(service->lastResult(), JobResult::Complete);
    EXPECT_EQ(journal.notices.size(), 1u);
}

// An OK that comes after the writer was through, before the main thread heard of the end: the file
// is whole, so it is no abort.
TEST_F(OutputRun, AnAbortAgreedToAfterTheWriterWasThroughIsNone) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    auto* job = service->runningJob();
    // Unlike the test above, the hook waits for the worker without dispatching. The end command is
    // still pending, so the box does return its OK and the job pointer stays valid until
    // finishJob().
    box->whileOpen = [this](const System::MessageBox::Request&) {
        release = true;
        service->worker().waitTasks();
    };
    pressEscape(Result::Ok);
    // Setting the flag now would turn a finished file into a cancel when the end is handled.
    EXPECT_FALSE(job->abortFlag);
    finishJob();
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_EQ(service->lastResult(), JobResult::Complete);
    EXPECT_EQ(journal.notices.size(), 1u);
}

TEST_F(OutputRun, NoQuestionWithoutAJobOrDuringTheQuietExit) {
    // Called on the service directly, because no job has handed a filter to the window yet.
    EXPECT_FALSE(service->abortFilter(false));
    writeUntilReleased(*saver);
    service->outputFile(0);
    System::setQuietExit(true);
    EXPECT_FALSE(journal.inputFilter(false));
    // The quiet exit is a setting of the whole process, so it is taken back before the checks, or
    // later tests would get no questions either.
    System::setQuietExit(false);
    EXPECT_EQ(boxes(), 0);
    EXPECT_FALSE(service->runningJob()->abortFlag);
}

TEST_F(OutputRun, ASaveThatThrowsIsAFailureShownOnce) {
    // The exception is thrown on the worker, while its box is shown from the main thread once
    // finishJob() dispatches.
    saver->body = [](ScriptedJob&) -> bool { throw System::buildMessageException("Test::Writer::save", "disk full."); };
    service->outputFile(0);
    finishJob();
    EXPECT_TRUE(logged("export file failed"));
    EXPECT_FALSE(logged("export file complete"));
    EXPECT_EQ(service->lastResult(), JobResult::Failed);
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find("disk full."), std::string::npos);
    EXPECT_TRUE(journal.notices.empty());
    // A failed job must turn input on again as well, or the window would stay blocked.
    EXPECT_EQ(journal.calls.back(), "input on");
}

TEST_F(OutputRun, ASaveThatReportsAFailureIsAFailure) {
    // The abort flag is not set, so this false means failed and not cancelled.
    saver->body = [](ScriptedJob&) { return false; };
    service->outputFile(0);
    finishJob();
    EXPECT_TRUE(logged("export file failed"));
    EXPECT_EQ(boxes(), 0); // the writer told the user itself
    EXPECT_TRUE(journal.notices.empty());
}

TEST_F(OutputRun, TheProgramEndingDuringAJobAbortsItAndEndsItFirst) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    auto* job = service->runningJob();
    ASSERT_NE(job, nullptr);
    // The listener returns only after the job has ended. The release flag is still false, so the
    // abort flag is what stops the writer, and the end runs without a dispatch. The job pointer
    // must not be used after this.
    events.exitListeners.raise();
    EXPECT_EQ(service->runningJob(), nullptr);
    EXPECT_TRUE(logged("export file cancel"));
    EXPECT_EQ(journal.calls.back(), "input on");
    // The end message the task posted finds no job any more.
    events.dispatchPending();
    // Exactly one end is logged, so the late command neither ends a job twice nor touches the
    // released one.
    EXPECT_EQ(log.find("INFO", "Plugin::OutputService::outputFileEnd").size(), 1u);
}

TEST_F(OutputRun, ReleasingTheServiceDuringAJobEndsItFirst) {
    writeUntilReleased(*saver);
    service->outputFile(0);
    // As at the program's exit, the writer is stopped by the abort flag. The service has to wait
    // for it, since the job works on the service's caches and source.
    service.reset();
    EXPECT_TRUE(logged("export file cancel"));
}

} // namespace
