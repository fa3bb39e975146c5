/*
 * Builds the bar's edit menu and holds the small cursor, focus and target helpers its items call.
 * While the menu is built, an item gets a handler, a shortcut registered with the bar and, where
 * it depends on state, a rule that enables it. Handlers and rules fetch the current scene when
 * they run, so they follow scene changes made after the build. Object commands go through a
 * short-lived EditCommand, cursor and focus moves go straight to the edit service, and the
 * timeline, preview and caches are reached through the seams.
 */
#include "ui/dialogs/edit_menu.h"

#include "effect/effect_base.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/selection.h"
#include "model/undo_service.h"
#include "ui/window/window_menu.h"

#include <algorithm>
#include <utility>

namespace Menu {

namespace {

// An object with layer -1 is off the layers and is no target. The null test comes first, so an
// unset focus object can be passed directly.
bool onLayer(const std::shared_ptr<Edit::Object>& object) { return object && object->layer != -1; }

// A letter other than 'B', 'C' or 'D' falls back to the text of A. The result refers into the
// config, so it is valid only as long as that is.
const std::string& customStep(const Edit::EditConfig& config, char which) {
    switch (which) {
    case 'B': return config.customMoveFrameB;
    case 'C': return config.customMoveFrameC;
    case 'D': return config.customMoveFrameD;
    default: return config.customMoveFrameA;
    }
}

} // namespace

// Returns a copy, so a command may change the selection while it walks the targets. The focus
// object joins only when nothing is selected, which gives one target or none; an empty result is
// what greys most object items.
std::vector<std::shared_ptr<Edit::Object>> targetObjects(const Edit::Scene& scene) {
    std::vector<std::shared_ptr<Edit::Object>> targets = scene.selection.objects;
    if (targets.empty() && onLayer(scene.focusObject)) targets.push_back(scene.focusObject);
    return targets;
}

// Both ends must be set: a start of 10 with an end of -1 counts as no range.
bool hasFrameRange(const Edit::Scene& scene) { return scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0; }

// The start is excluded and the end included. For an object on frames 10 to 20 the cursor may be
// at 11 to 20; a cut before frame 10 would leave an empty left part, while one before 20 still
// leaves frame 20 on the right.
bool canSplitAtCursor(const Edit::Scene& scene) {
    const int cursor = scene.cursorFrame;
    return Edit::anyTargetObject(scene,
                                 [cursor](const Edit::Object& o) { return o.start < cursor && cursor <= o.end; });
}

// One ungrouped object in the selection is enough to answer false, even when the focus object is
// grouped.
bool canClearGroup(const Edit::Scene& scene) {
    const auto& selected = scene.selection.objects;
    // Must be handled before all_of, which is true for an empty list and would enable the item
    // with nothing to ungroup.
    if (selected.empty()) return onLayer(scene.focusObject) && scene.focusObject->group;
    return std::all_of(selected.begin(), selected.end(), [](const auto& o) { return bool(o->group); });
}

void moveCursorBy(Edit::EditService& edit, int delta) {
    // A step past either end stays there: setCurrentFrame clamps.
    edit.setCurrentFrame(edit.getCurrentScene()->cursorFrame + delta);
}

// A negative last frame is raised to 0, so the cursor is sent to frame 0 at the least.
void moveCursorToLastFrame(Edit::EditService& edit) {
    edit.setCurrentFrame(std::max(edit.getCurrentScene()->getLastFrame(), 0));
}

// Without a complete range the cursor goes to frame 0.
void moveCursorToRangeStart(Edit::EditService& edit) {
    const auto scene = edit.getCurrentScene();
    edit.setCurrentFrame(hasFrameRange(*scene) ? scene->frameRangeStart : 0);
}

// The range may reach past the last frame, so the smaller one wins: with a range end of 500 and a
// last frame of 299 the cursor goes to 299. Without a complete range it goes to the last frame.
void moveCursorToRangeEnd(Edit::EditService& edit) {
    const auto scene = edit.getCurrentScene();
    const int last = std::max(scene->getLastFrame(), 0);
    edit.setCurrentFrame(hasFrameRange(*scene) ? std::min(scene->frameRangeEnd, last) : last);
}

// The step is kept as text in the config and is read at the moment of the move, so a changed
// setting applies to the next use.
void moveCursorByCustomStep(Edit::EditService& edit, char which, int direction) {
    edit.moveFrameByText(customStep(edit.config, which), direction);
}

// Walks the layers once, starting at `first` and wrapping round, and focuses the first object that
// covers the cursor. The cursor itself stays where it is.
bool focusObjectAtCursor(Edit::EditService& edit) {
    const auto scene = edit.getCurrentScene();
    const int count = scene->getLayerCount();
    const int cursor = scene->cursorFrame;
    const auto& focus = scene->focusObject;
    // From one layer below a focus object under the cursor, so that repeated use steps down the stack.
    const int first = onLayer(focus) && focus->start <= cursor && cursor <= focus->end ? focus->layer + 1 : 0;
    // The modulo covers a focus object on the last layer: with 5 layers and focus on layer 4,
    // `first` is 5 and the walk begins at layer 0. The focus object's own layer comes last, so a
    // lone object under the cursor is focused again and the answer is still true. With no layers
    // the body, and so the modulo by zero, is not reached.
    for (int i = 0; i < count; ++i) {
        const Edit::LayerEntry& entry = scene->getLayerEntry((first + i) % count);
        const auto found = Edit::lowerBoundLayerObjectByEnd(entry, cursor);
        // The lookup goes by the end frame alone, so a hit may still lie wholly after the cursor.
        // With objects on 0 to 9 and 20 to 29 and the cursor at 15, it yields the second one,
        // whose start shows that the cursor is in a gap.
        if (found == entry.objects.end() || (*found)->start > cursor) continue;
        edit.setFocusObject(*found);
        return true;
    }
    return false;
}

// Searches the focus object's layer only and, unlike focusObjectAtCursor, does not wrap: at the
// first or last object it answers false and leaves focus and cursor alone.
bool focusNeighbourObject(Edit::EditService& edit, bool next) {
    const auto scene = edit.getCurrentScene();
    const auto focus = scene->focusObject;
    if (!onLayer(focus)) return false;
    const Edit::LayerEntry& entry = scene->getLayerEntry(focus->layer);
    std::shared_ptr<Edit::Object> found;
    if (next) {
        // Searching from one frame past the end skips the focus object but still finds a neighbour
        // that touches it: for a focus on 10 to 19 the search starts at 20.
        const auto after = Edit::lowerBoundLayerObjectByEnd(entry, focus->end + 1);
        if (after != entry.objects.end()) found = *after;
    } else {
        // The bound is the first object starting after the frame before the focus, normally the
        // focus object itself, so the one in front of it is the previous object. At the beginning
        // of the list there is none, and std::prev must not be applied.
        const auto after = Edit::upperBoundLayerObjectByStart(entry, focus->start - 1);
        if (after != entry.objects.begin()) found = *std::prev(after);
    }
    if (!found || found == focus) return false;
    edit.setFocusObject(found);
    edit.setCurrentFrame(found->start);
    return true;
}

void toggleTargetsShown(Edit::EditService& edit) {
    const auto targets = targetObjects(*edit.getCurrentScene());
    if (targets.empty()) return;
    // The first target decides for all: hidden shows them, shown hides them.
    const auto& first = targets.front();
    // Only the first effect of the first target is looked at. An object without effects counts as
    // shown, so the command then hides the targets.
    const bool show = !first->effects.empty() && first->effects.front()->disable;
    Edit::EditCommand(edit).setEnableObject(targets, show);
}

// The flags are set before the section ends, since endUpdateSection receives them, and the discard
// runs in between so that the changes are announced after the caches are gone. An empty `discard`
// still announces everything.
void clearCachesInSection(Edit::EditService& edit, const std::function<void()>& discard) {
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.flushLayers = true;
    section.rebuildSetting = true;
    section.notifyObject = true;
    section.notifyLayer = true;
    section.notifyScene = true;
    section.notifyFocus = true;
    section.notifyFrame = true;
    // Read after beginUpdateSection, because nothing else here sets the section's scene; without
    // one the number is 0.
    section.sceneNumber = section.scene ? section.scene->number : 0;
    if (discard) discard();
    edit.endUpdateSection(section);
}

// The bar and the edit service are held by reference, and the handlers refer to the service as
// well, so it must outlive the items.
EditMenu::EditMenu(Window::WindowMenu& bar, Edit::EditService& edit, Seams seams)
    : bar_(bar), edit_(edit), seams_(std::move(seams)) {}

// Local references and copies of the seams are captured instead of `this`, so the handlers do not
// depend on the life of this object.
void EditMenu::createMenu() {
    auto& manager = Window::WindowMenuManager::get();
    auto& edit = edit_;
    // Asks for the scene at each call; a scene stored here would go stale when the user switches
    // to another one.
    const auto scene = [&edit] { return edit.getCurrentScene(); };
    // Items of the submenus are commands of the bar's caption too.
    auto& bar = bar_;
    // The shortcut goes to the bar even when the item sits in a submenu. The item is returned so
    // that `greyed` can attach a rule to it.
    const auto command = [&bar](Window::BaseMenu& menu, const char* text, int key, Window::MenuHandler handler) {
        const Window::MenuItemRef item = menu.insertItem(text, std::move(handler));
        bar.registerShortcut(item, key);
        return item;
    };
    // The last argument answers whether the item is enabled, not whether it is grey. The captures
    // by reference are fine because this helper is used only while createMenu runs; the rule
    // itself is moved into the manager and must own what it captures or refer to longer-lived
    // objects.
    const auto greyed = [&](Window::BaseMenu& menu, const char* text, int key, Window::MenuHandler handler,
                            std::function<bool()> enabled) {
        manager.registerEnableState(command(menu, text, key, std::move(handler)), std::move(enabled));
    };
    // Turns an EditCommand method without arguments into a handler. The command object is made
    // when the item is chosen and ends with the action, so no state passes from one use to the
    // next. Methods that take arguments need their own lambda.
    const auto run = [&edit](void (Edit::EditCommand::*action)()) {
        return [&edit, action] {
            Edit::EditCommand command(edit);
            (command.*action)();
        };
    };
    const auto targets = [scene] { return !targetObjects(*scene()).empty(); };

    {
        Window::BaseMenu move(bar_, "移動");
        command(move, "次のフレームに移動", 0x27, [&edit] { moveCursorBy(edit, 1); });
        command(move, "前のフレームに移動", 0x25, [&edit] { moveCursorBy(edit, -1); });
        command(move, "次のセクションに移動", 0x28, [&edit] { edit.moveCursorToNextSection(); });
        command(move, "前のセクションに移動", 0x26, [&edit] { edit.moveCursorToPrevSection(); });
        command(move, "先頭のフレームに移動", 0x24, [&edit] { edit.setCurrentFrame(0); });
        command(move, "最後のフレームに移動", 0x23, [&edit] { moveCursorToLastFrame(edit); });
        command(move, "選択開始フレームに移動", 0, [&edit] { moveCursorToRangeStart(edit); });
        command(move, "選択終了フレームに移動", 0, [&edit] { moveCursorToRangeEnd(edit); });
        move.insertSeparator();
        // One row gives the forward and the backward item of a custom step. A alone has default
        // keys; the other rows register key 0.
        const struct {
            const char* next;
            const char* previous;
            char which;
            int nextKey;
            int previousKey;
        } customs[] = {
            {"カスタムフレーム次移動A", "カスタムフレーム前移動A", 'A', 0x22, 0x21},
            {"カスタムフレーム次移動B", "カスタムフレーム前移動B", 'B', 0, 0},
            {"カスタムフレーム次移動C", "カスタムフレーム前移動C", 'C', 0, 0},
            {"カスタムフレーム次移動D", "カスタムフレーム前移動D", 'D', 0, 0},
        };
        for (const auto& custom : customs) {
            // Copied because the handlers run after the table has gone out of scope.
            const char which = custom.which;
            command(move, custom.next, custom.nextKey, [&edit, which] { moveCursorByCustomStep(edit, which, 1); });
            command(move, custom.previous, custom.previousKey,
                    [&edit, which] { moveCursorByCustomStep(edit, which, -1); });
        }
        move.insertSeparator();
        command(move, "指定時間に移動", 0, [&edit] { edit.moveCursorToTime(); });
    }
    bar_.insertSeparator();

    greyed(
        bar_, "オブジェクトを切り取り", 0x4058, [&edit] { Edit::EditCommand(edit).cutObject(false); }, targets);
    greyed(bar_, "オブジェクトをコピー", 0x4043, run(&Edit::EditCommand::copyObject), targets);
    // Depends on the edit clipboard instead of the targets, so pasting is possible with nothing
    // selected.
    greyed(
        bar_, "オブジェクトを貼り付け", 0x4056, [&edit] { Edit::EditCommand(edit).pasteObject(); },
        [&edit] { return !edit.clipboard.objects.empty(); });
    greyed(bar_, "オブジェクトを削除", 0x2E, run(&Edit::EditCommand::deleteObject), targets);
    greyed(bar_, "オブジェクトを複製", 0x4044, run(&Edit::EditCommand::duplicateObject), targets);
    // The cursor is read when the item is chosen, and the rule tests that same frame with
    // canSplitAtCursor.
    greyed(
        bar_, "オブジェクトを分割", 0x53,
        [&edit] { Edit::EditCommand(edit).splitObject(edit.getCurrentScene()->cursorFrame); },
        [scene] { return canSplitAtCursor(*scene()); });
    bar_.insertSeparator();
    greyed(bar_, "オブジェクトを左側に詰める", 0, run(&Edit::EditCommand::removeObjectLeftGap), targets);
    greyed(
        bar_, "オブジェクトを切り取りして詰める", 0x6058, [&edit] { Edit::EditCommand(edit).cutObject(true); },
        targets);
    // Needs a complete frame range besides a target, as a range with one open end gives nothing to
    // trim to.
    greyed(bar_, "オブジェクトを切り出し", 0x4054, run(&Edit::EditCommand::trimObject),
           [scene, targets] { return targets() && hasFrameRange(*scene()); });
    greyed(bar_, "オブジェクトの長さを変更", 0, run(&Edit::EditCommand::changeObjectLength), targets);
    bar_.insertSeparator();
    // The seam is copied into both handlers; when it is empty the items stay enabled and do
    // nothing.
    const auto copyImage = seams_.copyImage;
    command(bar_, "クリップボードにイメージをコピー", 0, [copyImage] {
        if (copyImage) copyImage(false);
    });
    command(bar_, "クリップボードにイメージをコピー(背景透過)", 0, [copyImage] {
        if (copyImage) copyImage(true);
    });
    bar_.insertSeparator();
    greyed(
        bar_, "オブジェクトの中間点を追加", 0x50,
        [&edit] { Edit::EditCommand(edit).createSection(edit.getCurrentScene()->cursorFrame); },
        [scene] {
            // Kept in a local so that the cursor frame and the objects tested belong to the same
            // scene.
            const auto current = scene();
            return Edit::anyTargetObject(*current, Edit::isSectionSplitFrame(current->cursorFrame));
        });
    greyed(
        bar_, "オブジェクトの中間点を削除", 0,
        [&edit] { Edit::EditCommand(edit).deleteSection(edit.getCurrentScene()->cursorFrame); },
        [scene] {
            const auto current = scene();
            return Edit::anyTargetObject(*current, Edit::isSectionPointFrame(current->cursorFrame));
        });
    bar_.insertSeparator();
    // Counts the selection itself, not the targets: a lone focus object, or a single selected one,
    // cannot form a group.
    greyed(bar_, "オブジェクトのグループ化", 0x4047, run(&Edit::EditCommand::setGroup),
           [scene] { return scene()->selection.objects.size() > 1; });
    greyed(bar_, "オブジェクトのグループ解除", 0x6047, run(&Edit::EditCommand::clearGroup),
           [scene] { return canClearGroup(*scene()); });
    bar_.insertSeparator();
    greyed(
        bar_, "オブジェクトの表示・非表示", 0, [&edit] { toggleTargetsShown(edit); }, targets);
    bar_.insertSeparator();
    {
        Window::BaseMenu range(bar_, "フレーム範囲選択");
        const auto setRange = seams_.setFrameRange;
        command(range, "現在のフレームを選択開始フレームにする", 0xDB, [&edit, setRange] {
            if (setRange) setRange(edit.getCurrentScene()->cursorFrame, -1);
        });
        command(range, "現在のフレームを選択終了フレームにする", 0xDD, [&edit, setRange] {
            if (setRange) setRange(-1, edit.getCurrentScene()->cursorFrame);
        });
        // Enabled only once both ends are set, so a lone start or end does not enable it.
        greyed(
            range, "フレーム範囲選択を解除", 0,
            [setRange] {
                if (setRange) setRange(-1, -1);
            },
            [scene] { return hasFrameRange(*scene()); });
    }
    bar_.insertSeparator();
    // The focus steps have no grey rule; their answer is dropped, and with no object to go to they
    // change nothing.
    command(bar_, "現在のフレームのオブジェクトを選択", 0x09, [&edit] { focusObjectAtCursor(edit); });
    command(bar_, "次のオブジェクトを選択", 0xBE, [&edit] { focusNeighbourObject(edit, true); });
    command(bar_, "前のオブジェクトを選択", 0xBC, [&edit] { focusNeighbourObject(edit, false); });
    bar_.insertSeparator();
    // The existence test comes first, so the short circuit keeps the rule from asking a service
    // that has not been created.
    greyed(
        bar_, "元に戻す", 0x405A, [] { Undo::UndoService::get().undo(); },
        [] { return System::Service<Undo::UndoService>::exists() && Undo::UndoService::get().canUndo(); });
    greyed(
        bar_, "やり直し", 0x605A, [] { Undo::UndoService::get().redo(); },
        [] { return System::Service<Undo::UndoService>::exists() && Undo::UndoService::get().canRedo(); });
    bar_.insertSeparator();
    const auto discard = seams_.discardCaches;
    command(bar_, "キャッシュを破棄", 0x74, [&edit, discard] { clearCachesInSection(edit, discard); });
}

} // namespace Menu
