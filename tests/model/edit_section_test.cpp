/*
 * Checks the sections that wrap an edit in the project lock: opening one takes the lock and the
 * current scene, the body sets flags for what changed, and closing it commits the undo step and
 * calls the seams and listeners the flags ask for. A close comes from endUpdateSection or from the
 * section's destructor, and failures are tried through both. The cases share the fixture's owner,
 * undo service and event service, and most compare its trace of calls with an exact list, so order
 * counts as much as content. The last two cases use real threads to check who waits for whom.
 */
#include "model/edit_section.h"

#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "foundation/message_box.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "tests/captured_log.h"
#include "tests/model/fake_effects.h"
#include "tests/model/section_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using SectionTest::TestOwner;

// Records its commit, and whether the project lock was held by the committing thread.
class LockProbeItem : public Undo::UndoItem {
public:
    // Both arguments are kept as references, while the item itself passes to the undo service by
    // unique_ptr, so the lock and the trace must outlive the undo step.
    LockProbeItem(Edit::ProjectLock& lock, std::vector<std::string>& trace) : lock(lock), trace(trace) {}
    // The text is chosen when commit runs, so the trace tells whether the close committed before
    // or after it let go of the lock.
    bool commit() override {
        trace.push_back(lock.isHeldByThisThread() ? "commit under lock" : "commit without lock");
        return true;
    }
    // Capturing and restoring do nothing, because only the moment of the commit matters here.
    void captureBefore() override {}
    void captureAfter() override {}
    void restoreBefore(Edit::UpdateSection&) override {}
    void restoreAfter(Edit::UpdateSection&) override {}

    Edit::ProjectLock& lock;
    std::vector<std::string>& trace;
};

class EditSectionTest : public SectionTest::SectionFixture {
protected:
    // True when another section can be opened now, i.e. the lock is free.
    bool lockIsFree() {
        // If this thread still held the lock, the open would throw, as the nesting case below
        // shows. A leaked lock then fails the test by an exception instead of a false answer.
        Edit::ReadSection probe;
        owner.beginReadSection(probe);
        const bool entered = probe.lock != nullptr;
        // The probe must be closed again here, or the check itself would keep the lock.
        owner.endReadSection(probe);
        return entered;
    }
};

TEST_F(EditSectionTest, CloseCallsEverythingInOrderWithEveryFlagSet) {
    // The trace names an object by its first frame, so this one appears as "object 40" and "focus
    // 40".
    auto object = owner.scene->addObject(0, 40, 49);
    owner.scene->focusObject = object;
    // Replaces the seam so that it notes the state of the lock. The plain "stop" expected below
    // means playback is stopped before the section takes the lock, not while holding it.
    owner.sectionSeams.stopPlayback = [this] {
        trace.push_back(owner.projectLock.isHeldByThisThread() ? "stop under lock" : "stop");
    };

    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    EXPECT_EQ(section.lock, &owner.projectLock);
    EXPECT_EQ(section.scene, owner.scene);
    undo.beginStep(section);
    undo.addItem(std::make_unique<LockProbeItem>(owner.projectLock, trace));
    // Twelve flags are set and twelve trace entries expected, but they do not pair up. The flush
    // leaves no entry and the refresh gives way to the rebuild, while "stop" and the commit come
    // without a flag.
    for (bool* flag :
         {&section.flushLayers, &section.rebuildSetting, &section.resetSections, &section.refreshSettingValues,
          &section.updateTimeWindow, &section.updateColorWindow, &section.updateTextWindow, &section.notifyObject,
          &section.notifyLayer, &section.notifyScene, &section.notifyFocus, &section.notifyFrame})
        *flag = true;
    section.object = object;
    // The number is handed to the scene listeners as it stands, hence "scene 7" whatever scene is
    // open.
    section.sceneNumber = 7;
    owner.scene->cursorFrame = 12; // set inside the section, seen by the frame listeners
    owner.endUpdateSection(section);

    // The setting panel rebuilds, so it does not also refresh its values.
    const std::vector<std::string> expected = {
        "stop",       "commit under lock", "resetSections", "rebuildSetting", "timeWindow", "colorWindow",
        "textWindow", "object 40",         "layer",         "scene 7",        "focus 40",   "frame 12",
    };
    EXPECT_EQ(trace, expected);
    // Closing empties the section, so a later close, by hand or by the destructor, finds nothing
    // left to do.
    EXPECT_EQ(section.lock, nullptr);
    EXPECT_EQ(section.scene, nullptr);
    EXPECT_EQ(section.object, nullptr);
    EXPECT_FALSE(section.isOpen());
    EXPECT_TRUE(lockIsFree());
}

TEST_F(EditSectionTest, RefreshesSettingValuesOnlyWithoutRebuild) {
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    section.refreshSettingValues = true;
    section.notifyObject = true; // empty object: any object may have changed
    owner.endUpdateSection(section);
    EXPECT_EQ(trace, (std::vector<std::string>{"refreshSettingValues", "object any"}));
}

TEST_F(EditSectionTest, SectionWithoutFlagsReleasesAndCallsNobody) {
    {
        // There is no explicit end: leaving the inner block closes the section through its
        // destructor.
        Edit::UpdateSection section;
        owner.beginUpdateSection(section);
        EXPECT_TRUE(owner.projectLock.isHeldByThisThread());
    }
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(lockIsFree());
}

// An edit that fails halfway may already have changed the scene, so the close during unwinding
// still flushes and announces what was flagged before the throw.
TEST_F(EditSectionTest, ThrowInsideSectionReleasesTheLockAndAnnounces) {
    auto object = owner.scene->addObject(2, 5, 9);
    EXPECT_THROW(
        {
            Edit::UpdateSection section;
            owner.beginUpdateSection(section);
            section.flushLayers = true;
            section.notifyObject = true;
            section.object = object;
            section.notifyLayer = true;
            throw std::runtime_error("edit failed");
        },
        std::runtime_error);
    EXPECT_EQ(trace, (std::vector<std::string>{"object 5", "layer"}));
    EXPECT_EQ(owner.scene->getLastLayer(), 2); // the flush ran too
    EXPECT_TRUE(lockIsFree());
}

TEST_F(EditSectionTest, FailingListenerDuringUnwindingIsLoggedAndTheRestStillRun) {
    TestSupport::CapturedLog log;
    // Added after the fixture's own layer listener, so "layer" is in the trace before this one
    // throws, and "frame 0" shows that the close went on.
    events.layerListeners.add([] { throw std::runtime_error("listener failed"); });
    // An exception leaving a destructor during unwinding would end the program through
    // std::terminate, so the listener's failure has to stop inside the close. Both errors are
    // runtime_error, so it is the log check that shows where the listener's went.
    EXPECT_THROW(
        {
            Edit::UpdateSection section;
            owner.beginUpdateSection(section);
            section.notifyLayer = true;
            section.notifyFrame = true;
            throw std::runtime_error("edit failed");
        },
        std::runtime_error);
    EXPECT_EQ(trace, (std::vector<std::string>{"layer", "frame 0"}));
    EXPECT_EQ(log.texts("ERROR"), (std::vector<std::string>{"listener failed"}));
    EXPECT_TRUE(lockIsFree());
}

TEST_F(EditSectionTest, FailingListenerIsThrownAfterTheWholeClose) {
    // This takes the place of the recording seam, so the trace has no "colorWindow" entry, only
    // the scene announcement that follows the failure.
    owner.sectionSeams.updateColorWindow = [] { throw std::runtime_error("colour window failed"); };
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    section.updateColorWindow = true;
    section.notifyScene = true;
    section.sceneNumber = 3;
    // With an explicit end nothing else is being thrown, so the failure can reach the caller, but
    // only after the remaining listeners have run and the lock is free.
    EXPECT_THROW(owner.endUpdateSection(section), std::runtime_error);
    EXPECT_EQ(trace, (std::vector<std::string>{"scene 3"}));
    EXPECT_TRUE(lockIsFree());
    owner.endUpdateSection(section); // closed once only
    EXPECT_EQ(trace.size(), 1u);
}

TEST_F(EditSectionTest, FailingUndoCommitReleasesTheLockAndIsReported) {
    TestSupport::CapturedLog log;
    auto object = owner.scene->createObject("図形", 0, 0, 9);
    const auto& effect = object->effects.front();
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    undo.beginStep(section);
    section.notifyObject = true;
    // Two items go into the step, one for the object and one for its effect. Only the effect's
    // will fail to commit.
    undo.addObjectUpdate(object);
    undo.addEffectUpdate(effect);
    object->end = 19;
    // The effect's item list changes length behind the snapshot's back.
    Effect::EffectItemInteger extra(&effect->items, Effect::ItemType::Integer, "extra");
    // A try block instead of EXPECT_THROW, because the message has to be read to know that the
    // commit failed for the expected reason.
    try {
        owner.endUpdateSection(section);
        ADD_FAILURE() << "the commit failure was not reported";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("different number of items."), std::string::npos);
    }
    // Takes the extra item out of the list again before the undo below works on the object and
    // before the local variable it points to is gone.
    effect->items.pop_back();
    EXPECT_EQ(trace, (std::vector<std::string>{"object any"}));
    EXPECT_TRUE(lockIsFree());
    EXPECT_FALSE(undo.isRecording());
    // The failing item was dropped; the object's change is still one step.
    ASSERT_EQ(owner.scene->undoHistory.steps.size(), 1u);
    EXPECT_EQ(owner.scene->undoHistory.steps.front().items.size(), 1u);
    undo.undo();
    // The end went from 9 to 19 inside the section. Getting 9 back shows that the surviving item
    // was committed in full.
    EXPECT_EQ(object->end, 9);
    EXPECT_FALSE(log.texts("ERROR").empty());
}

TEST_F(EditSectionTest, DestructorCloseShowsAFailureWhenNoExceptionIsUnderWay) {
    owner.sectionSeams.updateTextWindow = [] { throw std::runtime_error("text window failed"); };
    {
        // The destructor closes this section with no exception under way. It cannot hand the
        // failure to a caller, so the failure is posted instead.
        Edit::UpdateSection section;
        owner.beginUpdateSection(section);
        section.updateTextWindow = true;
        section.notifyFrame = true;
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 0"}));
    EXPECT_TRUE(lockIsFree());
    // The failure went to the main thread as an error box.
    auto box = std::make_shared<System::RecordingMessageBox>();
    // The recording box is in place only while the posted message is dispatched, then the former
    // box goes back for the cases that follow.
    auto previous = System::MessageBox::install(box);
    events.dispatchPending();
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_NE(box->requests[0].text.find("text window failed"), std::string::npos);
}

TEST_F(EditSectionTest, FlushThatPurgesTheFocusObjectClearsAndAnnouncesIt) {
    auto object = owner.scene->addObject(1, 30, 39);
    owner.scene->focusObject = object;
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    // Takes the object off its layer while the scene still has it as focus. The flush then purges
    // it, and the focus must not go on naming a purged object.
    owner.scene->unsetObjectLayer(*object);
    section.flushLayers = true;
    owner.endUpdateSection(section);
    EXPECT_EQ(owner.scene->focusObject, nullptr);
    // notifyFocus was never set: the close announces the lost focus by itself.
    EXPECT_EQ(trace, (std::vector<std::string>{"focus none"}));
    EXPECT_TRUE(owner.scene->getLayerEntry(1).objects.empty());
}

TEST_F(EditSectionTest, ListenersRunWithTheLockFreeAndMayOpenSections) {
    bool opened = false;
    // Opening a section here would throw if the outer one still held the lock, since nesting on
    // one thread is refused.
    events.layerListeners.add([&] {
        Edit::UpdateSection inner;
        owner.beginUpdateSection(inner);
        // Only the frame flag is set. With notifyLayer the inner close would call this same
        // listener again, without end.
        inner.notifyFrame = true;
        owner.endUpdateSection(inner);
        opened = true;
    });
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    section.notifyLayer = true;
    owner.endUpdateSection(section);
    EXPECT_TRUE(opened);
    EXPECT_EQ(trace, (std::vector<std::string>{"layer", "frame 0"}));
}

TEST_F(EditSectionTest, NestedSectionsOnOneThreadFailInsteadOfDeadlocking) {
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    Edit::UpdateSection inner;
    EXPECT_THROW(owner.beginUpdateSection(inner), System::Exception);
    // A refused open leaves the section closed, so its destructor does not release the lock that
    // the outer section holds.
    EXPECT_FALSE(inner.isOpen());
    Edit::ReadSection read;
    EXPECT_THROW(owner.beginReadSection(read), System::Exception);
    EXPECT_EQ(read.lock, nullptr);
    owner.endUpdateSection(section);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(EditSectionTest, SectionKeepsTheSceneItOpenedWith) {
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    // Kept aside because switchScene changes owner.scene, while the section must hold on to the
    // scene it was opened with.
    auto root = owner.scene;
    section.notifyScene = true;
    section.sceneNumber = 1;
    owner.switchScene(1);
    EXPECT_EQ(section.scene, root);
    owner.endUpdateSection(section);
    EXPECT_EQ(trace, (std::vector<std::string>{"scene 1"}));
}

TEST_F(EditSectionTest, EditSectionWaitsForAReadSectionOnAnotherThread) {
    std::atomic<bool> readerIn{false};
    std::atomic<bool> readerLeaving{false};
    std::thread reader([&] {
        Edit::ReadSection read;
        owner.beginReadSection(read);
        EXPECT_EQ(read.scene, owner.scene);
        readerIn = true;
        // Holds the lock long enough for the main thread to reach its own open and wait there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the release, so a writer that really waited must see true. One let in during
        // the 50 ms would read false.
        readerLeaving = true;
        read.release(); // a render task lets go before its completion callback
        EXPECT_EQ(read.lock, nullptr);
        // Ending after an early release is allowed: the lock is already gone, and this clears the
        // scene.
        owner.endReadSection(read);
        EXPECT_EQ(read.scene, nullptr);
    });
    while (!readerIn) std::this_thread::yield();
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    EXPECT_TRUE(readerLeaving);
    owner.endUpdateSection(section);
    // The thread uses locals of this case by reference, so it has to finish before they go out of
    // scope.
    reader.join();
}

TEST_F(EditSectionTest, WriterIsNotStarvedByOverlappingReaders) {
    // Four readers that keep the lock read-held at every moment: each holds it for 2 ms, and they
    // start half a millisecond apart. A reader-preferring lock would let them keep the writer out
    // for as long as they run.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&, i] {
            // The readers start at 0, 500, 1000 and 1500 microseconds, so their 2 ms holds
            // overlap.
            std::this_thread::sleep_for(std::chrono::microseconds(500 * i));
            while (!stop) {
                Edit::ReadSection read;
                owner.beginReadSection(read);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                owner.endReadSection(read);
                ++rounds;
            }
        });
    }
    while (rounds < 20) std::this_thread::yield();

    // Runs on a thread of its own so that the wait can be given a limit.
    auto writer = std::async(std::launch::async, [&] {
        Edit::UpdateSection section;
        owner.beginUpdateSection(section);
        owner.endUpdateSection(section);
    });
    // Generous: the writer needs only the running readers to finish (a few milliseconds).
    const bool entered = writer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The readers are stopped before get(), so even a starved writer gets in at last and the case
    // fails with its message instead of hanging.
    stop = true;
    for (auto& thread : readers) thread.join();
    writer.get();
    EXPECT_TRUE(entered) << "the edit section waited more than 5 s behind the readers";
}

} // namespace
