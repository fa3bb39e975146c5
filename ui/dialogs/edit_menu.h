#pragma once
// "編集", the menu bar's second part: cursor moves, the commands on the target objects (the
// selection, else the focus object on a layer), image copies, midpoints, groups, visibility, the
// frame range, focus steps, undo and redo, and clearing the caches. Every item is a shortcut command
// "編集:<item>" with its default key; the grey rules run each time the bar opens. Main thread only.
#include "ui/window/menu_base.h"

#include <functional>
#include <memory>
#include <vector>

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit
namespace Window {
class WindowMenu;
}

namespace Menu {

class EditMenu : public MenuBase {
public:
    // What the menu reaches above the dialogs: the timeline's frame range (-1 keeps or clears an
    // end, as the timeline decides), the preview's one-shot image copy, and the caches with the
    // scripts, cleared inside the menu's edit section.
    struct Seams {
        std::function<void(int start, int end)> setFrameRange;
        std::function<void(bool withAlpha)> copyImage;
        std::function<void()> discardCaches;
    };

    EditMenu(Window::WindowMenu& bar, Edit::EditService& edit, Seams seams);
    void createMenu() override;

private:
    Window::WindowMenu& bar_;
    Edit::EditService& edit_;
    Seams seams_;
};

// The targets of the edit commands: the selected objects, else the focus object when it stands on
// a layer.
std::vector<std::shared_ptr<Edit::Object>> targetObjects(const Edit::Scene& scene);
bool hasFrameRange(const Edit::Scene& scene);
// "分割": some target starts before the cursor and ends at or after it.
bool canSplitAtCursor(const Edit::Scene& scene);
// "グループ解除": every selected object is in a group; without a selection the focus object on a
// layer is.
bool canClearGroup(const Edit::Scene& scene);

// The cursor moves of "移動" that are not one call of the edit service. Each clamps to 0 .. the
// last frame and calls the cursor listeners.
void moveCursorBy(Edit::EditService& edit, int delta);
void moveCursorToLastFrame(Edit::EditService& edit);
void moveCursorToRangeStart(Edit::EditService& edit);
void moveCursorToRangeEnd(Edit::EditService& edit);
// The custom step 'A' .. 'D' of the group "Edit", forwards (+1) or back (-1).
void moveCursorByCustomStep(Edit::EditService& edit, char which, int direction);

// Focus steps: the next object stacked at the cursor (downwards from the focus object, wrapping to
// the top layer), and the next or previous object on the focus object's layer with the cursor at
// its start. False when nothing changed.
bool focusObjectAtCursor(Edit::EditService& edit);
bool focusNeighbourObject(Edit::EditService& edit, bool next);

// Shows every target when the first one's source is hidden, else hides them all; one command.
void toggleTargetsShown(Edit::EditService& edit);

// The cache clear: one edit section announcing every kind of change around `discard`.
void clearCachesInSection(Edit::EditService& edit, const std::function<void()>& discard);

} // namespace Menu
