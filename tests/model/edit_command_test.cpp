// The edit commands on an edit service of their own: each case compares the timeline through the
// saved project text, and checks the log line and that undo and redo give back the states before
// and after the command.
#include "model/edit_command.h"

#include "effect/effect_context.h"
#include "effect/effect_file_services.h"
#include "effects/builtin_movements.h"
#include "foundation/string_util.h"
#include "model/frame_check.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/object.h"
#include "tests/captured_log.h"
#include "tests/effect/registry_handle.h"
#include "tests/model/edit_command_fixture.h"
#include "tests/model/saved_timeline.h"
#include "tests/test_support.h"

#include <climits>
#include <map>
#include <optional>

namespace {

using Edit::EditCommand;
using EditTest::EditCommands;
using ObjectHandle = std::shared_ptr<Edit::Object>;

// ---- create, midpoints, gaps, lengths, groups

TEST_F(EditCommands, CreateFitsTheNewObjectIntoTheFreeSpaceOfItsLayer) {
    // The zoom sets how long a new object is: its end lies 80 x 10000 / zoom frames after its
    // start, so 100..180 at 10000 and 100..140 at 20000. Start and end frames are both inclusive.
    struct Case {
        int zoom;
        std::vector<std::pair<int, int>> existing;
        std::string expected;
    };
    // In the third case frame 100 lies inside 90..120, so the object starts at 121 and is cut
    // short at 149, in front of the next one. In the fourth the neighbours touch and leave no gap,
    // so it goes behind both, to 301, at full length. The asterisk marks the focus object.
    const Case cases[] = {
        {10000, {}, "0:100,180*"},
        {20000, {}, "0:100,140*"},
        {10000, {{90, 120}, {150, 400}}, "0:90,120 0:121,149* 0:150,400"},
        {10000, {{100, 200}, {201, 300}}, "0:100,200 0:201,300 0:301,381*"},
    };
    for (const auto& c : cases) {
        // Each case needs an empty timeline, since all of them use layer 0 and start from the same
        // frame.
        service->resetProject();
        scene().zoom = c.zoom;
        for (auto [start, end] : c.existing) place(0, start, end);
        EditCommand command(*service);
        expectOneStep([&] { command.createObject("画像ファイル", 0, 100); }, c.expected);
    }
    // The captured log runs on across the cases, so back() is the line of the last one. It gives
    // the requested frame 100, not 301, where the object ended up.
    EXPECT_EQ(commandLog().back(), "createObject: create object [画像ファイル] layer=0 frame=100");
}

TEST_F(EditCommands, CreateRunsTheCallbackInsideItsSectionAndExtendsTheLayers) {
    EditCommand command(*service);
    std::vector<std::string> seen;
    command.createObject("画像ファイル", 5, 0, [&](const ObjectHandle& object, Edit::UpdateSection& section) {
        // The callback sees the finished object on its layer while the section is still open, so a
        // caller can go on changing the object as part of the same command.
        seen.push_back(fmt::format("{} {}", object->layer, section.isOpen()));
    });
    EXPECT_EQ(seen, std::vector<std::string>{"5 true"});
    EXPECT_EQ(timeline(), "5:0,80*");
}

TEST_F(EditCommands, CreatePastTheLastFrameIsRefusedBeforeAnythingChanges) {
    EditCommand command(*service);
    // The 80 frames added to this start would go past INT_MAX, the last frame an object can have.
    EXPECT_THROW(command.createObject("画像ファイル", 0, INT_MAX - 10), System::Exception);
    EXPECT_EQ(timeline(), "");
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditCommands, MidpointsAreAddedAndRemovedOnlyInsideSections) {
    // The object and its midpoint at 30 are made outside any command and leave no undo step. The
    // canUndo check further down depends on that.
    auto object = place(0, 0, 59);
    Edit::UpdateSection section;
    service->beginUpdateSection(section);
    object->insertMidpoint(30);
    service->endUpdateSection(section);
    select({object});
    EditCommand command(*service);
    // On the start frame and on the existing midpoint nothing is added, and no step is stored.
    for (int frame : {0, 30}) {
        command.createSection(frame);
        EXPECT_EQ(timeline(), "0:0,30,59") << frame;
    }
    // Frame 0 is the object's start and not a midpoint, so there is nothing to delete.
    command.deleteSection(0);
    EXPECT_EQ(timeline(), "0:0,30,59");
    EXPECT_FALSE(undo.canUndo());
    expectOneStep([&] { command.createSection(20); }, "0:0,20,30,59");
    expectOneStep([&] { command.deleteSection(30); }, "0:0,20,59");
    expectOneStep([&] { command.createSection(object, 40); }, "0:0,20,40,59");
    // This overload takes a section index, not a frame. Section 1 starts at the midpoint 20, and
    // deleting it removes that midpoint, so 0,20,40,59 becomes 0,40,59.
    expectOneStep([&] { command.deleteSection(object, 1); }, "0:0,40,59");
    // The first three lines come from calls that changed nothing: these commands log before they
    // know whether there is work to do. The overloads for the selection log the number of objects,
    // those for one object log its layer.
    EXPECT_EQ(commandLog(), (std::vector<std::string>{
                                "createSection: create section frame=0 num=1",
                                "createSection: create section frame=30 num=1",
                                "deleteSection: delete section frame=0 num=1",
                                "createSection: create section frame=20 num=1",
                                "deleteSection: delete section frame=30 num=1",
                                "createSection: create section layer=0 frame=40",
                                "deleteSection: delete section layer=0 frame=0 section=1",
                            }));
}

TEST_F(EditCommands, RemovingTheLeftGapMovesTheObjectAndWhatFollowsIt) {
    place(0, 0, 9);
    auto second = place(0, 20, 29);
    place(0, 40, 49);
    place(1, 20, 29);
    select({second});
    EditCommand command(*service);
    // The gap in front of the selected object is 10..19, so it and the later object on layer 0
    // both move back by 10 frames. The space between those two stays 10 frames wide, and layer 1
    // is left alone.
    expectOneStep([&] { command.removeObjectLeftGap(); }, "0:0,9 0:10,19 0:30,39 1:20,29");
    EXPECT_TRUE(scene().selection.objects.empty());
    // Selection is held twice, in the scene's list and in a flag on the object, and the command
    // has to clear both.
    EXPECT_FALSE(second->selected);
    EXPECT_EQ(commandLog(), std::vector<std::string>{"removeObjectLeftGap: remove left gap num=1"});
}

TEST_F(EditCommands, InsertingEmptyFramesMovesWhatStartsAtOrAfterTheFrame) {
    // This object covers frame 50 but starts before it, so it is neither moved nor stretched. The
    // next one starts exactly at 50 and does move.
    place(0, 0, 99);
    place(1, 50, 60);
    place(1, 200, 300);
    std::vector<std::string> asked;
    // The dialog function captures this by reference, so a later assignment changes what the next
    // command is answered. A negative value stands for a cancelled dialog.
    int answer = 10;
    service->seams.frameLengthDialog = [&](const std::string& title, Edit::EditSeams::FrameLength& length) {
        asked.push_back(fmt::format("{} {} {}/{}", title, length.frames, length.rate, length.scale));
        length.frames = answer;
        return answer >= 0;
    };
    EditCommand command(*service);
    expectOneStep([&] { command.insertNullFrame(50); }, "0:0,99 1:60,70 1:210,310");
    EXPECT_EQ(asked, std::vector<std::string>{"空のフレームを挿入 0 30/1"});
    EXPECT_EQ(commandLog(), std::vector<std::string>{"insertNullFrame: insert null frame length=10"});

    // A cancelled dialog and a length of 0 do nothing at all.
    for (int cancelled : {-1, 0}) {
        answer = cancelled;
        command.insertNullFrame(50);
    }
    // The count is still 1, so a cancelled command does not even write its log line.
    EXPECT_EQ(commandLog().size(), 1u);

    // Lengths near the largest answer would push an object past the last frame: refused whole.
    answer = 2000000000;
    // 200000000 + 2000000000 is more than INT_MAX, while the objects on layer 1 would still fit
    // after the move. The command therefore has to check every object before it moves the first,
    // or layer 1 would be left shifted.
    place(2, 200000000, 200000010);
    const std::string before = timeline();
    EXPECT_THROW(command.insertNullFrame(50), System::Exception);
    EXPECT_EQ(timeline(), before);
    EXPECT_EQ(commandLog().size(), 1u);
}

TEST_F(EditCommands, ObjectAndSectionLengthsComeFromTheDialog) {
    auto first = place(0, 0, 9);
    auto second = place(1, 0, 19);
    select({first, second});
    // Records the length each dialog is opened with, before the answer overwrites it.
    std::vector<int> defaults;
    int answer = 0;
    service->seams.frameLengthDialog = [&](const std::string&, Edit::EditSeams::FrameLength& length) {
        defaults.push_back(length.frames);
        length.frames = answer;
        return true;
    };
    EditCommand command(*service);
    // The dialog opens with 10, the length of 0..9, as the other object has 20 frames. The answer
    // 0 is logged as length 1 and leaves both objects at 0..1, which is why the next dialog opens
    // with 2.
    expectOneStep([&] { command.changeObjectLength(); }, "0:0,1 1:0,1"); // answer 0: the shortest object
    answer = 30;
    expectOneStep([&] { command.changeObjectLength(); }, "0:0,29 1:0,29");
    Edit::UpdateSection section;
    service->beginUpdateSection(section);
    second->insertMidpoint(10);
    service->endUpdateSection(section);
    answer = 5;
    // Section 0 runs from 0 to the midpoint 10. At length 5 the midpoint moves to 5 and the end
    // moves with it from 29 to 24, so the section behind keeps its 19 frames.
    expectOneStep([&] { command.changeSectionLength(second, 0); }, "0:0,29 1:0,5,24");
    command.changeSectionLength(second, 2); // beyond the last section: no dialog
    // There are three entries for four calls, because the call for section 2 returned before it
    // opened the dialog.
    EXPECT_EQ(defaults, (std::vector<int>{10, 2, 10}));
    EXPECT_EQ(commandLog(), (std::vector<std::string>{
                                "changeObjectLength: change object length num=2 length=1",
                                "changeObjectLength: change object length num=2 length=30",
                                "changeSectionLength: change section length section=0 length=5",
                            }));
    // Without a dialog the commands are cancelled.
    service->seams.frameLengthDialog = nullptr;
    // An empty function counts as a cancelled dialog: nothing is called, changed or logged.
    command.changeObjectLength();
    EXPECT_EQ(commandLog().size(), 3u);
}

TEST_F(EditCommands, GroupsAreSetForTwoOrMoreSelectedObjectsAndCleared) {
    auto a = place(0, 0, 9);
    auto b = place(1, 0, 9);
    auto c = place(2, 0, 9);
    auto former = std::make_shared<Edit::Group>();
    // The second object starts in a group with the third, so that setGroup has to take it out of
    // one group to put it into another.
    Edit::addObjectToGroup(*b, former);
    Edit::addObjectToGroup(*c, former);
    EditCommand command(*service);
    select({a});
    // With a single target the command returns before it logs.
    command.setGroup();
    EXPECT_EQ(commandLog().size(), 0u);
    // This adds to the selection and does not replace it, so two objects are selected from here
    // on.
    select({b});
    expectOneStep([&] { command.setGroup(); }, "0:0,9#1 1:0,9#1 2:0,9#2");
    EXPECT_EQ(a->group, b->group);
    // The former group is left with its one other member; it is not dissolved when it shrinks
    // below two.
    EXPECT_EQ(former->members.size(), 1u);
    // The third object goes from #2 to #1 though its group is untouched: the number follows the
    // order in which groups turn up in the saved text and does not identify a group.
    expectOneStep([&] { command.clearGroup(); }, "0:0,9 1:0,9 2:0,9#1");

    // Without targets, clearGroup still logs, and stores no step.
    service->clearSelection(false);
    const std::size_t steps = scene().undoHistory.steps.size();
    command.clearGroup();
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    EXPECT_EQ(commandLog(),
              (std::vector<std::string>{"setGroup: set group object num=2", "clearGroup: clear group object",
                                        "clearGroup: clear group object"}));
}

// ---- delete, split

TEST_F(EditCommands, DeleteTakesTheSelectionElseTheFocusObjectElseNothing) {
    // An object that is neither selected nor in focus, to show that deleteObject leaves it alone.
    place(0, 0, 9);
    auto focused = place(2, 0, 9);
    EditCommand command(*service);
    // With no selection and no focus object the command returns before it logs or stores a step.
    command.deleteObject();
    EXPECT_TRUE(commandLog().empty());
    EXPECT_FALSE(undo.canUndo());
    scene().focusObject = focused;
    expectOneStep([&] { command.deleteObject(); }, "0:0,9");
    EXPECT_EQ(commandLog(), std::vector<std::string>{"deleteObject: delete object num=1"});
}

TEST_F(EditCommands, SplitMakesTwoHalvesOnlyInsideTheObject) {
    // The frame given becomes the first frame of the right half, and the focus goes to that half.
    // The last frame, 59, is still allowed and gives a right half of one frame. At the start frame
    // 0 the left half would be empty, so nothing is split.
    const std::pair<int, std::string> cases[] = {
        {40, "0:0,39 0:40,59*"},
        {59, "0:0,58 0:59,59*"},
        {0, "0:0,59*"},
    };
    for (const auto& [frame, expected] : cases) {
        service->resetProject();
        auto object = place(0, 0, 59);
        scene().focusObject = object;
        EditCommand command(*service);
        // No step is stored here, so expectOneStep would fail and the timeline is compared
        // directly.
        if (frame == 0) {
            EXPECT_FALSE(command.canSplitObject(frame));
            command.splitObject(frame);
            EXPECT_EQ(timeline(), expected);
            continue;
        }
        EXPECT_TRUE(command.canSplitObject(frame));
        expectOneStep([&] { command.splitObject(frame); }, expected);
    }
    // The call at frame 0 is logged like the others, although it split nothing.
    EXPECT_EQ(commandLog(), (std::vector<std::string>{"splitObject: split object num=1 frame=40",
                                                      "splitObject: split object num=1 frame=59",
                                                      "splitObject: split object num=1 frame=0"}));
}

TEST_F(EditCommands, SplitRegroupsLeftAndRightHalvesAndDropsTheTargetsFromTheSelection) {
    auto a = place(0, 0, 59);
    auto b = place(1, 10, 69);
    auto group = std::make_shared<Edit::Group>();
    Edit::addObjectToGroup(*a, group);
    Edit::addObjectToGroup(*b, group);
    select({a, b});
    EditCommand command(*service);
    // A split makes two groups out of one: the left halves share one and the right halves the
    // other. Both objects contain frame 40, so each is cut there whatever its own start.
    expectOneStep([&] { command.splitObject(40); }, "0:0,39#1 0:40,59#2 1:10,39#1 1:40,69#2");
    // The taken targets left the selection, so a second command finds nothing to act on.
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_FALSE(a->selected || b->selected);
    // deleteObject falls back to the focus object when nothing is selected, so this also depends
    // on no focus being set in this test.
    command.deleteObject();
    EXPECT_EQ(timeline(), "0:0,39#1 0:40,59#2 1:10,39#1 1:40,69#2");
}

TEST_F(EditCommands, AFailingSplitTakesItsHalvesAwayAndTheSectionStillCloses) {
    auto object = place(0, 0, 59);
    object->effects.front()->name = "登録されていない効果"; // the registry cannot copy the chain
    scene().focusObject = object;
    EditCommand command(*service);
    EXPECT_THROW(command.splitObject(30), System::Exception);
    EXPECT_EQ(timeline(), "0:0,59*");
    // Looks at the layer's own list as well as the saved text, to make sure no half is left behind
    // in it.
    EXPECT_EQ(scene().getLayerEntry(0).objects.size(), 1u);
    // The lock was released: the next command runs.
    command.deleteObject();
    EXPECT_EQ(timeline(), "");
}

// ---- cut, trim, copy, paste, duplicate

TEST_F(EditCommands, CutLeavesTheGapOrClosesItOnTheObjectsLayer) {
    for (bool closeGaps : {false, true}) {
        service->resetProject();
        auto cut = place(0, 10, 19);
        place(0, 30, 39);
        place(1, 30, 39);
        select({cut});
        EditCommand command(*service);
        // The cut takes 10 frames out. With gap closing the later object on the same layer moves
        // back by just those 10, from 30 to 20, and the empty space that was there before stays.
        // The object on layer 1 keeps its place either way.
        expectOneStep([&] { command.cutObject(closeGaps); }, closeGaps ? "0:20,29 1:30,39" : "0:30,39 1:30,39");
        EXPECT_EQ(clipboard(), std::vector<std::string>{"0:10,19"});
        EXPECT_TRUE(scene().selection.objects.empty());
    }
    // Cutting also copies, so each cut writes a copyObject line after its own. The two pairs come
    // from the two rounds of the loop.
    EXPECT_EQ(commandLog(), (std::vector<std::string>{"cutObject: cut object num=1", "copyObject: copy object num=1",
                                                      "cutObject: cut object num=1", "copyObject: copy object num=1"}));
}

TEST_F(EditCommands, RangeCutWithGapClosingMovesTheCursorAndClearsTheRange) {
    // Pairs of the cursor before and after cutting the ten frames 10..19. Behind the range it
    // moves back with the material, 25 - 10 = 15; inside the range it goes to the range's start;
    // in front of it, it stays.
    const std::pair<int, int> cursors[] = {{25, 15}, {15, 10}, {5, 5}};
    std::vector<std::pair<int, int>> ranges;
    events.rangeListeners.add([&](int a, int b) { ranges.emplace_back(a, b); });
    for (auto [cursor, expected] : cursors) {
        service->resetProject();
        auto object = place(0, 0, 29);
        scene().focusObject = object;
        scene().cursorFrame = cursor;
        scene().frameRangeStart = 10;
        scene().frameRangeEnd = 19;
        // The listener stays registered through all rounds, so both records are emptied here to
        // hold only what this round's command causes.
        ranges.clear();
        trace.clear();
        EditCommand command(*service);
        // The middle part 10..19 goes to the clipboard. The rest, 20..29, moves back by 10 frames
        // and takes the focus.
        expectOneStep([&] { command.cutObject(true); }, "0:0,9 0:10,19*");
        EXPECT_EQ(clipboard(), std::vector<std::string>{"0:10,19"});
        EXPECT_EQ(scene().cursorFrame, expected) << cursor;
        // This is checked after the undo and redo inside expectOneStep: the undo does not bring
        // the cleared range back. The list of ranges shows that the listeners were told just once.
        EXPECT_EQ(scene().frameRangeStart, -1);
        EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{-1, -1}}));
        if (cursor > 10) {
            // Stops the test before front() is called on an empty list.
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(trace.front(), fmt::format("frame {}", expected)) << cursor;
        }
    }
    // This is the line of the first round. A set range gives the log text "cut range object"
    // instead of "cut object".
    EXPECT_EQ(commandLog().front(), "cutObject: cut range object num=1");
}

TEST_F(EditCommands, RangeCutWithoutGapClosingKeepsTheRangeAndThePartsInPlace) {
    // Three ways to meet the range 10..19: reaching past both ends, lying wholly inside, and
    // starting inside but ending behind it.
    auto object = place(0, 0, 29);
    auto inside = place(1, 12, 15);
    auto head = place(2, 15, 40);
    select({object, inside, head});
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 19;
    EditCommand command(*service);
    expectOneStep([&] { command.cutObject(false); }, "0:0,9 0:20,29 2:20,40");
    // The clipboard gets just the parts inside the range, at the frames and layers they had. The
    // third object gives 15..19 and keeps 20..40 on the timeline.
    EXPECT_EQ(clipboard(), (std::vector<std::string>{"0:10,19", "1:12,15", "2:15,19"}));
    EXPECT_EQ(scene().frameRangeStart, 10);
}

TEST_F(EditCommands, APartCutterWhoseSplitFailsLeavesTheObjectAsItWas) {
    // A range set backwards makes the second split point fall outside the part it splits.
    auto object = place(0, 0, 29);
    scene().focusObject = object;
    scene().frameRangeStart = 19;
    scene().frameRangeEnd = 10;
    EditCommand command(*service);
    // Unlike a failing splitObject this does not throw. The object is skipped, and with nothing
    // cut there is neither a copy nor an undo step.
    command.cutObject(false);
    EXPECT_EQ(timeline(), "0:0,29*");
    EXPECT_EQ(scene().getLayerEntry(0).objects.size(), 1u);
    EXPECT_EQ(object->layer, 0);
    EXPECT_TRUE(clipboard().empty());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditCommands, TrimKeepsThePartInsideTheRangeMovedBackToWhereItsObjectBegan) {
    // The four targets reach past both ends of the range, past its end, past its start, and past
    // neither.
    auto whole = place(0, 0, 29);
    auto tail = place(1, 15, 29);
    auto head = place(2, 0, 14);
    auto inside = place(3, 12, 18);
    select({whole, tail, head, inside});
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 19;
    EditCommand command(*service);
    // The first keeps 10..19, moved to its old start as 0..9. The second keeps 15..19, which
    // already begins at its start. The third keeps 10..14 as 0..4, and the fourth is unchanged.
    expectOneStep([&] { command.trimObject(); }, "0:0,9 1:15,19 2:0,4 3:12,18");
    // The clipboard gets what was trimmed off, not what was kept: two parts from the first object,
    // one each from the second and third, none from the last.
    EXPECT_EQ(clipboard(), (std::vector<std::string>{"0:0,9", "0:20,29", "1:20,29", "2:0,9"}));
    EXPECT_EQ(scene().frameRangeStart, -1);
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(commandLog(), std::vector<std::string>{"trimObject: clip object num=4"});
}

TEST_F(EditCommands, PasteOutsideTheTimelineLandsAtTheCopiedFramesOnTheFirstFreeLayer) {
    auto object = place(0, 0, 9);
    select({object});
    EditCommand command(*service);
    command.pasteObject();
    EXPECT_TRUE(commandLog().empty()); // nothing copied yet
    command.copyObject();
    // The cursor is inside the copied frames 0..9, so the copy keeps them. Layer 0 is taken there,
    // and the copy goes to layer 1.
    scene().cursorFrame = 5;
    expectOneStep([&] { command.pasteObject(); }, "0:0,9 1:0,9");
    // Outside the copied frames the copies move to the cursor.
    scene().cursorFrame = 100;
    expectOneStep([&] { command.pasteObject(); }, "0:0,9 0:100,109 1:0,9");
    // Pasting leaves the clipboard as it was: the copy still has the frames of the original after
    // being placed at 100.
    EXPECT_EQ(clipboard(), std::vector<std::string>{"0:0,9"});
    EXPECT_EQ(commandLog(),
              (std::vector<std::string>{"copyObject: copy object num=1", "pasteObject: paste object num=1",
                                        "pasteObject: paste object num=1"}));
}

TEST_F(EditCommands, PasteUnderTheMouseTakesLayerAndFrameFromTheTimeline) {
    auto object = place(0, 0, 9);
    select({object});
    EditCommand command(*service);
    command.copyObject();
    Edit::EditSeams::TimelineMouse mouse;
    // The mouse is at 250,145 and the origin at 100,40, which leaves 150 across and 105 down. The
    // 30 is the layer height, and 2 and 10 are the first layer and frame shown.
    mouse = {250, 145, 100, 40, 1000, 600, 30, 2, 10};
    service->seams.timelineMouse = [&] { return std::optional(mouse); };
    scene().zoom = 20000;
    // Layer (145 - 40) / 30 + 2 = 5, frame 10 + 150 x 10000 / 20000 = 85.
    expectOneStep([&] { command.pasteObject(); }, "0:0,9 5:85,94");
    // At a given layer and frame an occupied place moves the paste behind what is in the way.
    expectOneStep([&] { command.pasteObject(5, 90); }, "0:0,9 5:85,94 5:95,104");
}

TEST_F(EditCommands, PasteAndDuplicatePastTheLastFrameAreRefusedBeforeAnythingChanges) {
    auto object = place(0, INT_MAX - 10, INT_MAX);
    select({object});
    EditCommand command(*service);
    command.copyObject();
    const std::string before = timeline();
    // The copy runs 10 frames past its start, so from INT_MAX - 5 it would end beyond INT_MAX.
    EXPECT_THROW(command.pasteObject(1, INT_MAX - 5), System::Exception);
    // A wide copy moved to a cursor behind it would end past the last frame.
    service->clipboard.objects.front()->start = 0;
    service->clipboard.objects.front()->end = INT_MAX - 100;
    // The cursor is behind the copy's last frame, INT_MAX - 100, so the copy would be moved to
    // start here and its end would nearly double.
    scene().cursorFrame = INT_MAX - 50;
    EXPECT_THROW(command.pasteObject(), System::Exception);
    EXPECT_EQ(timeline(), before);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditCommands, DuplicateTakesTheFirstLayersBelowThatAreFreeForTheWholeBlock) {
    auto a = place(3, 0, 9);
    auto b = place(4, 20, 29);
    select({a, b});
    EditCommand command(*service);
    // Puts a copy on the clipboard first, so that the last check can show that duplicating does
    // not go through the clipboard.
    service->clipboard.pushCopy(*a);
    // The block moves down as a whole and keeps the spacing of its layers. One layer down is
    // enough, as 0..9 is free on layer 4 and layer 5 is empty.
    expectOneStep([&] { command.duplicateObject(); }, "3:0,9 4:0,9 4:20,29 5:20,29");
    // The second finds layer 4 taken at 0..9 and goes one layer further down.
    expectOneStep([&] { command.duplicateObject(); }, "3:0,9 4:0,9 4:20,29 5:0,9 5:20,29 6:20,29");
    EXPECT_EQ(clipboard(), std::vector<std::string>{"3:0,9"});
}

// ---- separate audio

// A movie source with two audio tracks; each object it is copied to notes the track it was told.
class TwoTrackMovie : public FakeEffects::FakeEffect {
public:
    explicit TwoTrackMovie(std::shared_ptr<std::vector<int>> told)
        : FakeEffect({"動画ファイル", 1, 3, 3}, nullptr), told(std::move(told)) {}
    // The new instance shares the list, so what any copy is told ends up in the one place the test
    // reads.
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<TwoTrackMovie>(told); }
    int getStreamInfo(int query) override { return query == 0 ? 1 : 2; }
    bool editEvent(Effect::EditEvent& event) override {
        // The detail is read as an int only after the kind has been checked, because std::get
        // throws when the variant holds another type.
        if (event.kind == Effect::EditEventKind::AudioSeparated) told->push_back(std::get<int>(event.detail));
        return false;
    }
    std::shared_ptr<std::vector<int>> told;
};

class MovieRegistry : public FakeEffects::FakeRegistry {
public:
    std::shared_ptr<Effect::EffectBase> findEffect(const std::string& name) override {
        return name == "動画ファイル" ? movie : FakeRegistry::findEffect(name);
    }
    std::shared_ptr<std::vector<int>> told = std::make_shared<std::vector<int>>();
    // Must stay below the list it is given: members are initialized in the order of their
    // declaration.
    std::shared_ptr<Effect::EffectBase> movie = std::make_shared<TwoTrackMovie>(told);
};

TEST_F(EditCommands, SeparateAudioPutsEachTrackOnTheNextFreeLayer) {
    MovieRegistry movies;
    auto movie = place(0, 0, 59, "動画ファイル");
    place(3, 0, 9);
    std::vector<std::string> chain;
    for (const auto& effect : movie->effects) chain.push_back(effect->name);
    // The movie starts with a single playback effect behind its source. The checks below compare
    // against this chain, so the test stops here if it differs.
    ASSERT_EQ(chain, (std::vector<std::string>{"動画ファイル", "映像再生"}));
    scene().focusObject = movie;
    EditCommand command(*service);
    EXPECT_TRUE(command.canSeparateAudioObject());
    expectOneStep([&] { command.separateAudioObject(); }, "0:0,59* 1:0,59 2:0,59 3:0,9");
    // One entry for each track, even after undo and redo: the redo restores the objects without
    // sending the event again.
    EXPECT_EQ(*movies.told, (std::vector<int>{0, 1}));
    const auto names = [](const ObjectHandle& object) {
        std::vector<std::string> list;
        for (const auto& effect : object->effects) list.push_back(effect->name);
        return list;
    };
    // Separating swaps the movie's playback effect for the drawing effect, while the new objects
    // get the same source followed by audio playback.
    EXPECT_EQ(names(movie), (std::vector<std::string>{"動画ファイル", "標準描画"}));
    for (int layer : {1, 2})
        EXPECT_EQ(names(scene().getLayerEntry(layer).objects.front()),
                  (std::vector<std::string>{"動画ファイル", "音声再生"}));
    EXPECT_EQ(commandLog(), std::vector<std::string>{"separateAudioObject: separate audio layer=0"});
    // Now the movie draws only: nothing more to separate.
    EXPECT_FALSE(command.canSeparateAudioObject());
    // The movie registry is local to this test, so the fixture's own is made current again before
    // it goes away.
    Edit::EffectRegistry::setCurrent(&registry);
}

// ---- scenes for files

class StubFileServices : public Effect::EffectFileServices {
public:
    bool isSvgFile(std::string_view path) override { return path.ends_with(".svg"); }
    bool loadsAsSvgDocument(std::string_view path) override { return isSvgFile(path); }
    bool isMediaExtension(std::string_view) override { return true; }
    // Knows just the paths entered in the map. Asking for video in a medium that has sound alone
    // gives nothing, as for an unknown path.
    std::optional<Effect::MediaFileFacts> openMediaFile(std::string_view path, Effect::EffectMedia kind) override {
        auto found = media.find(std::string(path));
        if (found == media.end()) return std::nullopt;
        const auto& facts = found->second;
        if (kind == Effect::EffectMedia::Video && !facts.hasVideo) return std::nullopt;
        return facts;
    }
    unsigned mediaChangeCounter() override { return 1; }
    std::map<std::string, Effect::MediaFileFacts> media;
};

TEST_F(EditCommands, ASceneForAFileTakesTheMediumsValuesBroughtIntoRange) {
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &Effect::registerBuiltinMovements;
    auto registryHandle = RegistryTest::acquireRegistry(phases);
    StubFileServices files;
    // The services are held by pointer to a local object, so the pointer has to be reset at the
    // end of the test.
    Effect::setEffectFileServices(&files);
    // A movie of the size and rate given, with sound at the sample rate; a width of 0 has no video.
    const auto medium = [](int width, int height, int rate, int scale, int sampleRate) {
        Effect::MediaFileFacts facts;
        facts.hasVideo = width != 0;
        facts.hasAudio = true;
        facts.frameCount = facts.hasVideo ? 100 : 0;
        facts.width = width;
        facts.height = height;
        facts.rate = rate;
        facts.scale = scale;
        facts.sampleRate = sampleRate;
        return facts;
    };
    const auto audio = medium(0, 0, 0, 0, 22050);
    files.media["/m/voice.wav"] = audio;
    // Each value is out of range: the width comes down to 16384, the height goes up to 32, the
    // rate 0 becomes 1 and the sample rate comes down to 3072000. The name also has a second dot,
    // and only the last extension is dropped from it.
    files.media["/m/odd.name.avi"] = medium(100000, 8, 0, 1, 9000000);
    files.media["/m/clip.mp4"] = medium(640, 360, 30000, 1001, 48000);

    std::vector<std::string> dialogs;
    service->seams.sceneDialog = [&](const std::string& title, Edit::SceneValues& values) {
        dialogs.push_back(fmt::format("{} [{}] {}x{} {}/{} {}", title, values.name.value_or(""), values.width,
                                      values.height, values.rate, values.scale, values.audioRate));
        return true;
    };
    // Differs from every sample rate used below, so a value carried over from this first scene
    // would show up in the dialogs.
    scene().audioRate = 44100;
    EditCommand command(*service);
    EXPECT_TRUE(command.createSceneObjectFromFile("/m/voice.wav"));
    EXPECT_TRUE(command.createSceneObjectFromFile("/m/drawing.svg"));
    EXPECT_TRUE(command.createSceneObjectFromFile("/m/odd.name.avi"));
    EXPECT_TRUE(command.createSceneObjectFromFile("/m/clip.mp4"));
    EXPECT_EQ(dialogs, (std::vector<std::string>{
                           "シーンを作成 [voice] 32x32 1/1 22050",
                           "シーンを作成 [drawing] 256x256 1/1 22050", // from the scene made just before
                           "シーンを作成 [odd.name] 16384x32 1/1 3072000",
                           "シーンを作成 [clip] 640x360 30000/1001 48000",
                       }));
    // Each new scene holds one object on layer 0 from frame 0, made as the current scene's focus.
    EXPECT_EQ(timeline(), "s1/0:0,80* s2/0:0,80* s3/0:0,80* s4/0:0,80*");
    // Each call makes its new scene the current one, which is why the drawing could take its rates
    // from the scene of the sound file.
    EXPECT_EQ(scene().number, 4);
    EXPECT_EQ(scene().focusObject->effects.front()->name, std::string("動画ファイル"));

    // An unsupported file is told to the user and makes no scene; so does a cancelled dialog.
    files.media["/m/two\nlines.wav"] = audio;
    // The first path has no known medium. The second has a valid one, and it is the line break in
    // its name that gets it refused.
    for (const char* refused : {"/m/notes.doc", "/m/two\nlines.wav"}) {
        box->requests.clear();
        EXPECT_FALSE(command.createSceneObjectFromFile(refused));
        // The message waits in the event queue, so the box gets its request only when the pending
        // events are dispatched.
        events.dispatchPending();
        ASSERT_EQ(box->requests.size(), 1u) << refused;
        EXPECT_EQ(box->requests.back().text, "このファイルには対応していません");
    }
    service->seams.sceneDialog = nullptr;
    EXPECT_FALSE(command.createSceneObjectFromFile("/m/clip.mp4"));
    // The scene the project started with and the four made above; neither the refusals nor the
    // cancelled dialog added one.
    EXPECT_EQ(service->project.scenes.size(), 5u);
    Effect::setEffectFileServices(nullptr);
}

TEST(FrameCheck, RefusesSpansOutsideTheFramesAnObjectCanHave) {
    EXPECT_NO_THROW(Edit::checkFrameSpan(0, INT_MAX, "test"));
    EXPECT_THROW(Edit::checkFrameSpan(-1, 5, "test"), System::Exception);
    // The end is passed as a 64-bit value, so one frame past INT_MAX reaches the check without
    // overflowing first.
    EXPECT_THROW(Edit::checkFrameSpan(10, std::int64_t{INT_MAX} + 1, "test"), System::Exception);
    // An end before the start is refused even though both frames are valid on their own.
    EXPECT_THROW(Edit::checkFrameSpan(10, 9, "test"), System::Exception);
    EXPECT_EQ(Edit::checkedFrame(7, "test"), 7);
}

} // namespace
