/*
 * Draws a header cell for each visible layer row and turns mouse input on it into layer edits.
 * Hovering chooses the layer, and the press, drag, click and menu that follow work on hoveredLayer
 * instead of finding the row again. Changes to a layer's flags or name go through
 * changeLayerFlags, while moving, inserting and deleting open their own update section and undo
 * step. A drag may move the layer many times but records one undo item, committed when the capture
 * ends. The object area highlights the same row, so its headerHoverLayer has to change together
 * with hoveredLayer.
 */
#include "ui/timeline/edit_layer_header_control.h"

#include <algorithm>

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/layer_undo.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/timeline_paint.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

constexpr std::size_t lockBitmap = 8; // the closed padlock of the shared pictures

} // namespace

EditLayerHeaderControl::EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, int x, int y,
                                               int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner_(owner) {
    rightButtonTarget = true;
    wheelTarget = true;
    contextMenuTarget = true;
}

// Without a mouse service no key counts as held.
bool EditLayerHeaderControl::keyDown(unsigned key) const { return service && service->platform().isKeyDown(key); }

// Both hover fields are set before any painting, because paintRow picks the background by
// comparing with hoveredLayer. Only the row left and the row entered are painted, in the header
// and in the object area; -1 stands for no row.
void EditLayerHeaderControl::setHovered(int layer) {
    if (layer == hoveredLayer) {
        return;
    }
    const int old = hoveredLayer;
    hoveredLayer = layer;
    auto& area = owner_.objectArea();
    area.headerHoverLayer = layer;
    if (old >= 0) {
        paintRow(old);
        area.paintRow(old);
    }
    if (layer >= 0) {
        paintRow(layer);
        area.paintRow(layer);
    }
}

void EditLayerHeaderControl::procHover(int, int y) {
    if (isDragging()) {
        return;
    }
    // The layer stays in 64 bits until it has been compared with the limit, so a large value
    // cannot wrap when it is narrowed to int.
    const int64_t layer = owner_.view().layerAtPixel(y);
    setHovered(y < 0 || layer > Edit::maxLayerIndex ? -1 : static_cast<int>(layer));
}

// During a drag the layer is kept even when the pointer leaves, since procDrag still moves it.
void EditLayerHeaderControl::procLeave() {
    if (!isDragging()) {
        setHovered(-1);
    }
}

// Starts the capture for a possible move. A press that never turns into a drag is handled as a
// click in procLeftUp.
void EditLayerHeaderControl::procLeftDown(int, int) {
    if (hoveredLayer < 0 || !service) {
        return;
    }
    service->beginDrag(0, 0, &Window::MouseCursor::system32652);
    paintRow(hoveredLayer);
}

// Moves the layer each time the pointer reaches another row, and hoveredLayer follows it. Dragging
// layer 2 over row 3 to row 5 calls moveLayer(2, 3) and then moveLayer(3, 5).
void EditLayerHeaderControl::procDrag(int, int y) {
    Edit::Scene* scene = owner_.scene();
    if (hoveredLayer < 0 || !scene) {
        return;
    }
    // A pointer above the control counts as its top pixel, and one far below stops at the last
    // layer index.
    const int target =
        static_cast<int>(std::clamp<int64_t>(owner_.view().layerAtPixel(std::max(y, 0)), 0, Edit::maxLayerIndex));
    if (target == hoveredLayer) {
        return;
    }
    auto& edit = owner_.edit();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    // No notify flag is set here: the events for other listeners wait for procCaptureEnd, and this
    // panel refreshes itself through objectsChanged below.
    section.flushLayers = true;
    // Both layers must exist before the undo item takes the layer's handle and before the move.
    scene->extendLayers(std::max(target, hoveredLayer));
    // Only the first move of a drag opens the step. Its item captures the layer before moveLayer
    // runs, so one undo leads back to where the drag began, however many rows were crossed. The
    // step stays open across several update sections, which is why it is not tied to this one.
    if (!moveRecorded_ && edit.undoService) {
        edit.undoService->beginStep();
        auto item = std::make_unique<Undo::UndoItemTemplate<Edit::Layer, Edit::LayerUndoMove>>(
            scene->layerEntryAt(hoveredLayer).layer);
        item->captureBefore();
        edit.undoService->addItem(std::move(item));
        moveRecorded_ = true;
    }
    const bool moved = scene->moveLayer(hoveredLayer, target);
    edit.endUpdateSection(section);
    // After a move that did not happen the old index stays, so the next call starts from the
    // layer's real place.
    if (moved) {
        hoveredLayer = target;
        owner_.objectArea().headerHoverLayer = target;
    }
    owner_.objectsChanged();
}

// Commits the step that the first move opened and tells the listeners once about the whole drag.
// After a press without a recorded move only the row is repainted.
void EditLayerHeaderControl::procCaptureEnd() {
    auto& edit = owner_.edit();
    if (moveRecorded_) {
        moveRecorded_ = false;
        if (edit.undoService && edit.undoService->isRecording()) edit.undoService->commit();
        if (edit.eventService) {
            edit.eventService->objectListeners.raise(nullptr);
            edit.eventService->layerListeners.raise();
        }
    }
    if (hoveredLayer >= 0) paintRow(hoveredLayer);
}

// A press that became a drag is not a click, so it changes no flag. A plain click hides or shows
// the layer, and one with Control selects its objects.
void EditLayerHeaderControl::procLeftUp(int, int) {
    if (hoveredLayer < 0 || (service && service->dragStarted()) || moveRecorded_) {
        return;
    }
    if (keyDown(Control::Key::control)) {
        selectLayerObjects(hoveredLayer);
    } else {
        toggleLayerHide(hoveredLayer);
    }
}

void EditLayerHeaderControl::selectLayerObjects(int layer) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    auto& edit = owner_.edit();
    for (const auto& object : scene->getLayerEntry(layer).objects) {
        edit.selectObject(object, false); // skips locked layers
    }
    if (!scene->selection.objects.empty()) {
        // Registers for the release of Control, which arrives as procKeyRelease and clears the
        // selection. A key hold that already exists is left alone.
        if (service && !service->heldKeyObject()) service->holdKey(*this, Control::Key::control);
        if (edit.eventService) edit.eventService->selectionListeners.raise();
    }
}

void EditLayerHeaderControl::procKeyRelease() { owner_.edit().clearSelectionByClick(this); }

// Hands the press to the object area, with the position converted to that control's coordinates.
// With the header at x 0 and the area at x 80, x 10 becomes -70, so the area must accept negative
// positions.
void EditLayerHeaderControl::procRightDown(int x, int y) {
    if (!service) {
        return;
    }
    auto& area = owner_.objectArea();
    service->passPress(area);
    area.procRightDown(x + controlRect.x - area.controlRect.x, y + controlRect.y - area.controlRect.y);
}

// Scrolls the layers only; first frame and cursor are passed back unchanged.
void EditLayerHeaderControl::procWheel(int, int, int delta) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    const TimelineView view = owner_.view();
    owner_.setViewPosition(wheelLayers(view, owner_.state().layerAxis(), delta), view.firstFrame, scene->cursorFrame);
}

// Runs a change inside one update section and one undo step. The change receives a function that
// it must call for a layer before writing to it: this creates the layer if needed, saves its old
// state for undo and then returns the layer. Writing to a layer reached in another way would leave
// the change out of the undo step.
template <typename Change>
void EditLayerHeaderControl::changeLayerFlags(Change change) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    auto& edit = owner_.edit();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    if (edit.undoService) edit.undoService->beginStep(section);
    section.notifyObject = true;
    section.notifyLayer = true;
    change(*scene, [&](int layer) -> Edit::Layer& {
        scene->extendLayers(layer);
        auto& handle = scene->layerEntryAt(layer).layer;
        if (edit.undoService) edit.undoService->addLayerUpdate(handle);
        return *handle;
    });
    edit.endUpdateSection(section);
}

void EditLayerHeaderControl::toggleLayerHide(int layer) {
    changeLayerFlags([layer](Edit::Scene&, auto&& record) {
        Edit::Layer& changed = record(layer);
        changed.hide = !changed.hide;
    });
}

void EditLayerHeaderControl::toggleLayerLock(int layer) {
    changeLayerFlags([layer](Edit::Scene&, auto&& record) {
        Edit::Layer& changed = record(layer);
        changed.lock = !changed.lock;
    });
}

// If any layer is hidden, all are shown; otherwise all but this one are hidden. With layers 0 to 3
// visible, a call for layer 1 hides 0, 2 and 3, and a second call shows them again.
void EditLayerHeaderControl::showOrHideOthers(int layer) {
    changeLayerFlags([layer](Edit::Scene& scene, auto&& record) {
        // The header also shows rows beyond the layers that exist, so the count reaches at least
        // the chosen row.
        const int count = std::max(scene.getLayerCount(), layer + 1);
        bool anyHidden = false;
        for (int i = 0; i < scene.getLayerCount(); ++i) {
            const auto& handle = scene.getLayerEntry(i).layer;
            anyHidden = anyHidden || (handle && handle->hide);
        }
        for (int i = 0; i < count; ++i) {
            // A layer without a record counts as visible. Only layers whose flag really changes
            // are recorded, so the others are neither created nor added to the undo step.
            const auto& handle = scene.getLayerEntry(i).layer;
            const bool hidden = handle && handle->hide;
            const bool wanted = anyHidden ? false : i != layer;
            if (hidden != wanted) record(i).hide = wanted;
        }
    });
}

// The dialog starts with the stored name, or with an empty one for a layer without a record, and
// writes the answer back into the same string.
void EditLayerHeaderControl::renameLayer(int layer) {
    Edit::Scene* scene = owner_.scene();
    auto& edit = owner_.edit();
    if (!scene || !edit.seams.inputStringDialog) {
        return;
    }
    const auto& current = scene->getLayerEntry(layer).layer;
    std::string name = current ? current->name : std::string();
    if (!edit.seams.inputStringDialog("レイヤー名を変更", name)) {
        return;
    }
    if (name.find_first_of("\r\n") != std::string::npos) {
        // A line break would break every later save: the name is refused before anything changes.
        edit.showError("layer name must not contain line breaks.");
        return;
    }
    changeLayerFlags([layer, &name](Edit::Scene&, auto&& record) { record(layer).setName(name); });
}

void EditLayerHeaderControl::insertLayer(int layer) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    auto& edit = owner_.edit();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.flushLayers = true;
    section.notifyObject = true;
    section.notifyLayer = true;
    // The model refuses an insertion that would push objects past the last layer; it runs before
    // the undo step is opened, so a refusal leaves no half step.
    std::shared_ptr<Edit::Layer> inserted;
    try {
        inserted = scene->insertLayer(layer);
    } catch (const std::exception&) {
        // The section is closed by hand on this path too, since each begin needs its end.
        edit.endUpdateSection(section);
        edit.showError(System::exceptionText());
        return;
    }
    if (inserted && edit.undoService) {
        edit.undoService->beginStep(section);
        auto item = std::make_unique<Undo::UndoItemTemplate<Edit::Layer, Edit::LayerUndoCreateDelete>>(inserted);
        // The item is made after the insertion, so its earlier state is marked by hand with number
        // -1, meaning that the layer did not exist.
        item->before.number = -1;
        edit.undoService->addItem(std::move(item));
    }
    edit.endUpdateSection(section);
}

void EditLayerHeaderControl::deleteLayer(int layer) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || layer < 0 || layer >= scene->getLayerCount()) {
        return;
    }
    // Clears the hover first, because after the deletion this index no longer means the same
    // layer.
    setHovered(-1);
    auto& edit = owner_.edit();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.flushLayers = true;
    section.notifyObject = true;
    section.notifyLayer = true;
    if (edit.undoService) edit.undoService->beginStep(section);
    Edit::LayerEntry& entry = scene->layerEntryAt(layer);
    // Loops over a copy, so the entry's own list may change meanwhile. Each object is recorded for
    // undo before its layer becomes -1, as the record has to hold its old place. The flags tell
    // the entry that its list and, for objects with a layer range, its range index are out of
    // date.
    for (const auto& object : std::vector(entry.objects)) {
        if (edit.undoService) edit.undoService->addObjectCreateDelete(object);
        entry.purgeNeeded = true;
        if (object->hasLayerRange) entry.rangeIndexStale = true;
        object->layer = -1;
    }
    if (edit.undoService) {
        // Captured while the layer still has its place. The entry refers into the scene and must
        // not be used after deleteLayer.
        auto item = std::make_unique<Undo::UndoItemTemplate<Edit::Layer, Edit::LayerUndoCreateDelete>>(entry.layer);
        item->captureBefore();
        edit.undoService->addItem(std::move(item));
    }
    scene->deleteLayer(layer);
    edit.endUpdateSection(section);
}

void EditLayerHeaderControl::procContextMenu(int, int) {
    // Copied, because the hover may change while the menu is open and the actions must stay with
    // the layer that was clicked.
    const int layer = hoveredLayer;
    Edit::Scene* scene = owner_.scene();
    if (layer < 0 || !scene) {
        return;
    }
    const auto& record = scene->getLayerEntry(layer).layer;
    Window::PopupMenu menu;
    Window::checkMenuItem(menu.insertItem("レイヤーをロック", [this, layer] { toggleLayerLock(layer); }),
                          record && record->lock);
    Window::checkMenuItem(menu.insertItem("レイヤーの表示", [this, layer] { toggleLayerHide(layer); }),
                          !(record && record->hide));
    menu.insertItem("レイヤー名を変更", [this, layer] { renameLayer(layer); });
    menu.insertItem("他のレイヤーを表示/非表示", [this, layer] { showOrHideOthers(layer); });
    menu.insertSeparator();
    menu.insertItem("レイヤーを挿入", [this, layer] { insertLayer(layer); });
    menu.insertItem("レイヤーを削除", [this, layer] { deleteLayer(layer); });
    menu.insertSeparator();
    owner_.procWindowMenu(menu);
    menu.show();
}

void EditLayerHeaderControl::procPaint() {
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() || !owner_.scene() ||
        !Window::WindowService::exists()) {
        return;
    }
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    const TimelineView view = owner_.view();
    // One row more than fits whole, for a row cut off at the bottom. A height of 270 with rows of
    // 26 gives 11, the last one showing 10 pixels. At exactly 260 the extra row starts at 260, and
    // paintRow rejects it.
    const int rows = controlRect.height / std::max(1, view.layerHeight) + 1;
    for (int i = 0; i < rows; ++i) {
        paintRow(view.firstLayer + i);
    }
    Media::RenderTarget::endDrawArea(scope);
}

// May be called for any layer, as setHovered does: a row outside the view returns before drawing.
void EditLayerHeaderControl::paintRow(int layer) {
    Edit::Scene* scene = owner_.scene();
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() || !scene ||
        !Window::WindowService::exists()) {
        return;
    }
    const TimelineView view = owner_.view();
    const int lh = view.layerHeight;
    const int top = (layer - view.firstLayer) * lh;
    if (layer < view.firstLayer || top >= controlRect.height) {
        return;
    }
    auto& window = Window::WindowService::get();
    auto& brushes = window.brushes();
    const auto& record = scene->getLayerEntry(layer).layer;
    const bool hidden = record && record->hide;
    Media::DrawAreaScope scope;
    // The area ends at the control's bottom edge, so a cut-off row does not paint over the strip
    // below. The drawing calls after this count from the row's top left corner.
    beginDrawArea(scope, controlRect.x, controlRect.y + top, controlRect.x + controlRect.width,
                  std::min(controlRect.y + top + lh, controlRect.y + controlRect.height), true);
    const int width = controlRect.width;
    std::size_t background = TimelineBrush::layerHeader;
    // Hovering wins over the hidden colour, but a hidden layer keeps its dimmed text, so its state
    // can still be seen.
    if (layer == hoveredLayer) {
        background = TimelineBrush::layerHover;
    } else if (hidden) {
        background = TimelineBrush::layerDisable;
    }
    fillRectangle(0, 0, width, lh, brushes[background]);
    drawText(owner_.edit().getLayerName(layer), owner_.objectFont(),
             brushes[hidden ? TimelineBrush::textDisable : TimelineBrush::text], 4, owner_.headerTextOffset(), 0, 0);
    if (record && record->lock) {
        // Half a row wide and centred in height, one pixel from the right edge. With a width of 80
        // and rows of 26 it spans x 66 to 79 and y 7 to 19.
        drawBitmap(window.bitmaps()[lockBitmap], width - lh / 2 - 1, lh / 2 - lh / 4, width - 1, lh / 2 + lh / 4);
    }
    drawRectangle(0, 0, width, lh + 1, brushes[TimelineBrush::border], 2);
    Media::RenderTarget::endDrawArea(scope);
}

} // namespace Component
