/*
 * Drives the drop target by hand, with no window or real drag: the tests play the window system's
 * part through begin, motion, filesArrived, leave and drop. A fake source and the mouse probes
 * write into one log, so each expectation fixes the order of calls across both sides. The file
 * list arrives separately from the moves, and a leave is held until either a drop or flushLeave
 * settles it. Most expectations therefore depend on which of these came first.
 */
#include "ui/window/drop_target.h"

#include "tests/ui/window/mouse_probe.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using TestSupport::MouseProbe;
using Window::DropTarget;
using Window::WindowMouseService;

struct UriCase {
    std::vector<std::string> uris;
    std::vector<std::string> files;
};

class FilesFromUris : public ::testing::TestWithParam<UriCase> {};

TEST_P(FilesFromUris, KeepsTheLocalFilesInTheirOrder) {
    EXPECT_EQ(Window::filesFromUris(GetParam().uris), GetParam().files);
}

// The cases cover decoding of escapes, including multi-byte UTF-8, and keep the order of the local
// files. An empty host and localhost count as local; another host, another scheme, plain text and
// an empty string are left out without an error.
INSTANTIATE_TEST_SUITE_P(
    Uris, FilesFromUris,
    ::testing::Values(UriCase{{"file:///tmp/a", "file:///tmp/b%20c", "http://example.com/x"}, {"/tmp/a", "/tmp/b c"}},
                      UriCase{{"https://example.com/a", "file:///tmp/z", "file:///tmp/y"}, {"/tmp/z", "/tmp/y"}},
                      UriCase{{"file://localhost/tmp/x"}, {"/tmp/x"}}, UriCase{{"file://elsewhere.invalid/tmp/y"}, {}},
                      UriCase{{"file:///tmp/%E5%8B%95%E7%94%BB.mp4"}, {"/tmp/動画.mp4"}},
                      UriCase{{"not a uri", ""}, {}}, UriCase{{}, {}}));

// The source as the drop target sees it: whether it offers files, and what it was told, written
// into the same log as the panels' calls so that the order shows.
class FakeDrag : public DropTarget::Drag {
public:
    // The log and the released flag are held by reference, so a test's later change to the flag
    // reaches a running drag; whether files are offered is fixed at the start.
    FakeDrag(Log& log, bool files, const bool& released) : log_(log), files_(files), released_(released) {}
    bool offersFiles() override { return files_; }
    void requestFiles() override { log_.push_back("source.request"); }
    void answer(bool copy) override { log_.push_back(copy ? "source.copy" : "source.none"); }
    void finish(bool accepted) override { log_.push_back(accepted ? "source.finished" : "source.refused"); }
    bool releasedHere() override { return released_; }

private:
    Log& log_;
    bool files_;
    const bool& released_; // the button went up over the window before the leave
};

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = &WindowMouseService::acquire();
        // A panel that takes drops with a control on it that does not, and a second panel.
        panel = std::make_unique<MouseProbe>(log, "panel", Media::PixelRect{0, 0, 200, 200}, 1);
        panel->dropTarget = true;
        control = std::make_unique<MouseProbe>(log, "control", Media::PixelRect{50, 50, 50, 50}, 2);
        other = std::make_unique<MouseProbe>(log, "other", Media::PixelRect{300, 0, 200, 200}, 1);
        other->dropTarget = true;
        // Input is asked about through a callback that reads the fixture's flag at the time of the
        // call, so a test can lock input after SetUp.
        target = std::make_unique<DropTarget>(*service, nullptr, [this] { return inputEnabled; });
    }
    void TearDown() override {
        // The target was given the service and so goes first; the service is released after
        // everything that was built on it here.
        target.reset();
        panel.reset();
        control.reset();
        other.reset();
        WindowMouseService::release();
    }
    void begin(bool files = true) { target->begin(std::make_unique<FakeDrag>(log, files, released)); }
    // Screen coordinates are offset by 1000 and 2000 from the client ones, so mixing up the two
    // pairs, or x and y, would show in the record.
    void motion(int x, int y) { target->motion(x, y, 1000 + x, 2000 + y); }
    void drop(int x, int y) { target->drop(x, y, 1000 + x, 2000 + y); }
    // Empties the log as it returns it, so each expectation covers just the calls since the last
    // take.
    Log take() { return std::exchange(log, {}); }

    Log log;
    bool inputEnabled = true;
    bool released = false;
    WindowMouseService* service = nullptr;
    std::unique_ptr<MouseProbe> panel;
    std::unique_ptr<MouseProbe> control;
    std::unique_ptr<MouseProbe> other;
    std::unique_ptr<DropTarget> target;
};

const std::vector<std::string> dragged{"file:///tmp/a", "file:///tmp/b%20c", "http://example.com/x"};

TEST_F(DropTargetTest, TheListIsAskedForAtTheFirstMoveAndPanelsSeeOverThenDropThenLeave) {
    begin();
    motion(10, 20);
    EXPECT_EQ(take(), Log{"source.request"}); // no data before it is asked for
    // The arrival of the list itself makes the panel's first over, at the place of the last move;
    // no further motion is needed.
    target->filesArrived(dragged);
    EXPECT_EQ(take(), (Log{"panel.dropOver 10,20", "source.copy"}));
    EXPECT_EQ(panel->droppedFiles, (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
    EXPECT_EQ(target->record().screenX, 1010);
    EXPECT_EQ(target->record().screenY, 2020);
    motion(12, 22);
    EXPECT_EQ(take(), (Log{"panel.dropOver 12,22", "source.copy"}));
    // The window system tells the leave before the drop: it is held and follows the drop.
    target->leave();
    EXPECT_TRUE(take().empty());
    drop(12, 22);
    EXPECT_EQ(take(), (Log{"panel.drop 12,22", "source.finished", "panel.dropLeave"}));
    EXPECT_EQ(panel->droppedFiles, (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
    EXPECT_FALSE(target->drag());
    // The record lets go of the paths after the drop, while the panel's own list, checked above,
    // still has them.
    EXPECT_TRUE(target->record().files.empty());
    // Nothing is held back any more.
    target->flushLeave();
    EXPECT_TRUE(take().empty());
}

TEST_F(DropTargetTest, ALeaveWithoutADropReachesThePanelOnceNoDropFollowed) {
    begin();
    motion(10, 20);
    target->filesArrived(dragged);
    take();
    target->leave();
    EXPECT_TRUE(target->leaveHeld());
    EXPECT_TRUE(take().empty());
    target->flushLeave();
    EXPECT_EQ(take(), Log{"panel.dropLeave"});
    EXPECT_FALSE(target->drag());
    // Flushing the leave must also clear the service's current drop object, not just tell the
    // panel.
    EXPECT_EQ(service->dropObject(), nullptr);
}

// The panel hears of a refusal only if it refused and the button went up over it; either condition
// alone gives a plain leave. The cases share one target, so each must end its drag cleanly for the
// next to start.
TEST_F(DropTargetTest, ARefusedDragLetGoOverThePanelTellsItBeforeTheLeave) {
    struct Case {
        const char* what;
        bool accepted;
        bool released;
        Log told;
    };
    const Case cases[] = {
        {"let go where refused", false, true, {"panel.dropRefused 10,20", "panel.dropLeave"}},
        {"dragged away, refused", false, false, {"panel.dropLeave"}},
        {"let go where taken: a drop comes instead", true, true, {"panel.dropLeave"}},
    };
    for (const Case& c : cases) {
        panel->acceptDrop = c.accepted;
        released = c.released;
        begin();
        motion(10, 20);
        target->filesArrived(dragged);
        take();
        target->leave();
        target->flushLeave();
        EXPECT_EQ(take(), c.told) << c.what;
        if (c.told.size() > 1) {
            // The refused panel still learns which files were meant for it.
            EXPECT_EQ(panel->droppedFiles, (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
        }
    }
}

TEST_F(DropTargetTest, TheDeepestTargetIsAskedAndACrossingLeavesTheFirstBeforeTheSecond) {
    begin();
    // The control covers 50 to 99 in both directions and lies deeper than the panel, yet it must
    // not hide the panel from the drag.
    motion(60, 60); // over the control, which takes no drops: the panel under it is asked
    target->filesArrived(dragged);
    EXPECT_EQ(take(), (Log{"source.request", "panel.dropOver 60,60", "source.copy"}));
    other->acceptDrop = false;
    motion(310, 20);
    // The over is in the panel's own coordinates: 310 less the panel's left edge of 300 gives 10.
    EXPECT_EQ(take(), (Log{"panel.dropLeave", "other.dropOver 10,20", "source.none"}));
    motion(600, 20); // over nothing
    EXPECT_EQ(take(), (Log{"other.dropLeave", "source.none"}));
    // The last panel was already left when the drag moved over nothing, so ending the drag must
    // not send it a second leave.
    target->leave();
    target->flushLeave();
    EXPECT_TRUE(take().empty());
}

struct Refusal {
    const char* name;
    bool offersFiles;
    std::vector<std::string> uris;
    bool inputEnabled;
    Log firstMove; // what the source hears at the first move and when the list comes
};

class RefusedDrags : public DropTargetTest, public ::testing::WithParamInterface<Refusal> {};

// However a drag is turned down, no panel may hear of it. The list is delivered in every case,
// even where it was not asked for, and must then cause no further answer.
TEST_P(RefusedDrags, GetNoDropAndReachNoPanel) {
    const Refusal& refusal = GetParam();
    inputEnabled = refusal.inputEnabled;
    begin(refusal.offersFiles);
    motion(10, 20);
    target->filesArrived(refusal.uris);
    EXPECT_EQ(take(), refusal.firstMove);
    motion(11, 21);
    // Later moves repeat the refusal but do not ask for the list again.
    EXPECT_EQ(take(), Log{"source.none"});
    target->leave();
    drop(11, 21);
    // A drop on a refused drag still has to be finished towards the source, as refused, and leaves
    // nothing held for the flush.
    EXPECT_EQ(take(), Log{"source.refused"});
    target->flushLeave();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(service->dropObject(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, RefusedDrags,
    ::testing::Values(Refusal{"TextOnly", false, {}, true, {"source.none"}},
                      Refusal{"NoLocalFile", true, {"http://example.com/x"}, true, {"source.request", "source.none"}},
                      Refusal{"EmptyList", true, {}, true, {"source.request", "source.none"}},
                      Refusal{"InputLocked", true, dragged, false, {"source.none"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The drop has to wait for the list, and the held leave waits with it. The panel then gets the
// drop at 15, 25, the place of the drop rather than of the last move, with no over before it.
TEST_F(DropTargetTest, ADropBeforeTheListCameIsDeliveredWhenItComes) {
    begin();
    motion(10, 20);
    target->leave();
    drop(15, 25);
    EXPECT_EQ(take(), Log{"source.request"});
    target->filesArrived(dragged);
    EXPECT_EQ(take(), (Log{"panel.drop 15,25", "source.finished", "panel.dropLeave"}));
}

TEST_F(DropTargetTest, APanelThatRefusesGetsNoDropAndTheSourceHearsSo) {
    panel->acceptDrop = false;
    begin();
    motion(10, 20);
    target->filesArrived(dragged);
    EXPECT_EQ(take(), (Log{"source.request", "panel.dropOver 10,20", "source.none"}));
    drop(10, 20);
    // The panel's drop is called all the same, and the source hears the refusal. The leave follows
    // the drop although the window system sent none.
    EXPECT_EQ(take(), (Log{"panel.drop 10,20", "source.refused", "panel.dropLeave"}));
}

TEST_F(DropTargetTest, ANewDragSendsTheLeaveHeldForTheOneBefore) {
    begin();
    motion(10, 20);
    target->filesArrived(dragged);
    target->leave();
    take();
    // Starting a new drag settles the old one first, so the panel hears the leave before anything
    // of the new drag.
    begin();
    EXPECT_EQ(take(), Log{"panel.dropLeave"});
    motion(30, 40);
    // The new drag asks for its own list; the one that arrived for the drag before is not reused.
    EXPECT_EQ(take(), Log{"source.request"});
}

} // namespace
