// The object area's context menu: the edit commands at the place the user right-clicked.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include <gdk/gdk.h>

#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/translate_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/selection.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/timeline/context_menu_entries.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

// The frame under the pointer is held at 0 or above before the search. The offset goes in as the
// reach, and only if findSnap brings it back smaller in size is it added; otherwise the plain
// frame is returned.
int EditLayerObjectControl::snappedFrameAt(int x) const {
    const TimelineView view = owner_.view();
    const int64_t frame = std::max<int64_t>(0, view.frameAtPixel(x));
    // The division drops its remainder: a zoom of 10000 gives 80000 / 10000 + 1 = 9, so a target
    // up to 8 frames away wins. The lower bound of 1 on the zoom prevents a division by zero.
    const int64_t reach = 80000 / std::max(1, view.zoom) + 1;
    int64_t offset = reach;
    findSnap(snapTargets(), frame, offset);
    const int64_t snapped = std::llabs(offset) < reach ? frame + offset : frame;
    return static_cast<int>(std::clamp<int64_t>(snapped, 0, INT32_MAX));
}

// Runs before fillContextMenu, which picks its menu by the selection: selecting the object under
// the pointer here is what brings up the object menu. Without a scene the default place is
// returned, with layer and frame 0, no object and midpoint -1.
ContextPlace EditLayerObjectControl::openContextPlace(int x, int y, bool ctrl) {
    ContextPlace place;
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return place;
    }
    auto& edit = owner_.edit();
    const TimelineView view = owner_.view();
    place.ctrl = ctrl;
    // With Ctrl down no object is looked up, so the selection stays as it is and the midpoint
    // stays -1.
    place.object = ctrl ? nullptr : hitTestObject(x, y);
    if (place.object) {
        edit.addSelectObject(this, place.object, edit.config.clickLayerObjectSelectGroup != 0);
    }
    // A pointer above the first row or below the last one would give an index outside the layers,
    // so it is held to the nearest valid layer.
    place.layer = static_cast<int>(std::clamp<int64_t>(view.layerAtPixel(y), 0, Edit::maxLayerIndex));
    place.frame = snappedFrameAt(x);
    // With the cursor at 120 and the pointer snapped to 90, this is 120 when the setting is on and
    // 90 when it is off.
    place.workFrame = edit.config.addSectionSplitByCursorFrame ? scene->cursorFrame : place.frame;
    place.midpoint = place.object ? hitTestMidpoint(view, *place.object, x) : -1;
    return place;
}

namespace {

// Selects the objects the predicate takes (never those already selected or on locked layers), then
// holds Ctrl for the area so that the next click adds to the selection.
void selectWhere(Edit::EditService& edit, Window::WindowMouse& area,
                 const std::function<bool(const Edit::Object&)>& take) {
    // Needs a current scene. fillContextMenu offers the commands that lead here only when the
    // owner has one.
    Edit::Scene& scene = *edit.getCurrentScene();
    // The last layer is an inclusive index and the layer count an exclusive one; the loop ends at
    // whichever comes first, so getLayerEntry is not asked for an index past the entries.
    for (int layer = 0; layer <= scene.getLastLayer() && layer < scene.getLayerCount(); ++layer) {
        const Edit::LayerEntry& entry = scene.getLayerEntry(layer);
        // An entry without a layer record counts as unlocked.
        if (entry.layer && entry.layer->lock) continue;
        for (const auto& object : entry.objects) {
            if (!object->selected && take(*object)) edit.selectObject(object, false);
        }
    }
    scene.selection.lastClicked = nullptr;
    // The test is on the whole selection, not on what this call added: if nothing is selected at
    // all, Ctrl is not held and the listeners are not told.
    if (scene.selection.objects.empty()) {
        return;
    }
    if (Window::WindowMouseService::exists()) {
        auto& mouse = Window::WindowMouseService::get();
        // A control that already holds a key keeps it; the area takes Ctrl only when there is no
        // holder.
        if (!mouse.heldKeyObject()) mouse.holdKey(area, Control::Key::control);
    }
    // Raised after the loop, when the selection is complete.
    if (edit.eventService) edit.eventService->selectionListeners.raise();
}

// A negative bound means the range is unset, so a range starting at frame 0 still counts.
bool frameRangeSet(const Edit::Scene& scene) { return scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0; }

} // namespace

// Builds one of two menus, depending on whether anything is selected. Whether an item is enabled
// is settled now, while its command runs later; the layer, frames, object and midpoint are
// therefore captured by value and stay those of the place.
void EditLayerObjectControl::fillContextMenu(Window::BaseMenu& menu, const ContextPlace& place) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    auto& edit = owner_.edit();
    // Wraps an action so that its EditCommand is built when the item is chosen, not while the menu
    // is being filled. The action is copied into the handler because this function's locals are
    // gone by then.
    const auto command = [&edit](auto action) {
        return [&edit, action] {
            Edit::EditCommand run(edit);
            action(run);
        };
    };
    const auto item = [&menu](const char* text, Window::MenuHandler handler, bool enabled) {
        const Window::MenuItemRef ref = menu.insertItem(text, std::move(handler));
        if (!enabled) Window::enableMenuItem(ref, false);
        return ref;
    };
    const int layer = place.layer;
    const int frame = place.frame;
    const int work = place.workFrame;
    const bool clipboardFull = !edit.clipboard.objects.empty();

    if (scene->selection.objects.empty()) {
        Window::BaseMenu objects(menu, "オブジェクトを追加");
        Window::BaseMenu filters(menu, "フィルタ効果を追加");
        // Without the effect registry the two add submenus get no entries from here.
        if (Effect::EffectService::exists()) {
            auto& registry = Effect::EffectService::get();
            Menu::buildObjectAddMenu(objects, registry, layer, frame, Effect::EffectRole::ObjectMenu);
            Menu::buildObjectAddMenu(filters, registry, layer, frame, Effect::EffectRole::FilterMenu);
        }
        menu.insertSeparator();
        item("貼り付け", command([layer, frame](Edit::EditCommand& c) { c.pasteObject(layer, frame); }), clipboardFull);
        item("空のフレームを挿入", command([frame](Edit::EditCommand& c) { c.insertNullFrame(frame); }), true);
        menu.insertSeparator();
        Window::BaseMenu select(menu, "オブジェクト選択");
        // Selecting many objects is offered only if Ctrl was down when the menu opened.
        Window::enableSubMenu(select, place.ctrl);
        select.insertItem("全てのオブジェクトを選択",
                          [&edit, this] { selectWhere(edit, *this, [](const Edit::Object&) { return true; }); });
        select.insertItem("現在のフレーム以降に開始するオブジェクトを選択", [&edit, this] {
            // The cursor is read when the item is chosen, unlike the place's frames. The
            // comparison is inclusive: at cursor 100 an object starting at 100 is taken, one
            // starting at 99 is not.
            const int cursor = edit.getCurrentScene()->cursorFrame;
            selectWhere(edit, *this, [cursor](const Edit::Object& o) { return o.start >= cursor; });
        });
        select.insertItem("現在のフレーム以前に終了するオブジェクトを選択", [&edit, this] {
            const int cursor = edit.getCurrentScene()->cursorFrame;
            // Inclusive as well: at cursor 100 an object ending at 100 is taken, one ending at 101
            // is not.
            selectWhere(edit, *this, [cursor](const Edit::Object& o) { return o.end <= cursor; });
        });
        menu.insertSeparator();
        owner_.procWindowMenu(menu);
        return;
    }

    // A predicate that accepts everything turns this into the question whether the commands have
    // any object to work on.
    const bool targets = Edit::anyTargetObject(*scene, [](const Edit::Object&) { return true; });
    item("切り取り", command([](Edit::EditCommand& c) { c.cutObject(false); }), targets);
    item("コピー", command([](Edit::EditCommand& c) { c.copyObject(); }), targets);
    item("貼り付け", command([layer, frame](Edit::EditCommand& c) { c.pasteObject(layer, frame); }), clipboardFull);
    item("削除", command([](Edit::EditCommand& c) { c.deleteObject(); }), targets);
    item("複製", command([](Edit::EditCommand& c) { c.duplicateObject(); }), targets);
    // For an object from 10 to 20 the item is enabled at work frames 11 to 20. Its own start, 10,
    // is left out, since no frame of it lies before that one.
    item("分割", command([work](Edit::EditCommand& c) { c.splitObject(work); }),
         Edit::anyTargetObject(*scene, [work](const Edit::Object& o) { return o.start < work && work <= o.end; }));
    menu.insertSeparator();
    item("左側に詰める", command([](Edit::EditCommand& c) { c.removeObjectLeftGap(); }), targets);
    item("切り取りして詰める", command([](Edit::EditCommand& c) { c.cutObject(true); }), targets);
    // Trimming needs both objects and a frame range with its two ends set.
    item("切り出し", command([](Edit::EditCommand& c) { c.trimObject(); }), targets && frameRangeSet(*scene));
    item("長さを変更", command([](Edit::EditCommand& c) { c.changeObjectLength(); }), targets);
    menu.insertSeparator();
    // This item and its separator are left out altogether when there is no audio to separate. When
    // present, it is still greyed out unless an object lies under the pointer.
    if (Edit::EditCommand(edit).canSeparateAudioObject()) {
        item("音声を分離", command([](Edit::EditCommand& c) { c.separateAudioObject(); }), place.object != nullptr);
        menu.insertSeparator();
    }
    std::vector<Edit::ContextMenuEntry> entries;
    edit.buildLayerRangeMenu(entries);
    Window::appendContextMenuEntries(menu, entries);
    // The handlers copy this shared pointer, which keeps the object alive until one of them runs.
    const auto object = place.object;
    // Acts on the object under the pointer, not on the selection. The null test comes first, so
    // canAddSection is not called without an object.
    item("中間点を追加", command([object, work](Edit::EditCommand& c) { c.createSection(object, work); }),
         object && object->canAddSection(work));
    const int midpoint = place.midpoint;
    // Midpoints count from 1: with two of them, 1 and 2 enable the item, while -1, 0 and 3 do not.
    item("中間点を削除", command([object, midpoint](Edit::EditCommand& c) { c.deleteSection(object, midpoint); }),
         object && midpoint >= 1 && midpoint <= static_cast<int>(object->midpoints.size()));
    menu.insertSeparator();
    // The builders append to the list, so without clearing it the layer range entries would be
    // added to the menu a second time.
    entries.clear();
    edit.buildGroupMenu(entries);
    Window::appendContextMenuEntries(menu, entries);
    menu.insertSeparator();
    item("エイリアスを作成", command([](Edit::EditCommand& c) { c.saveObjectAlias(); }), targets);
}

void EditLayerObjectControl::procContextMenu(int x, int y) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || !Window::WindowMouseService::exists()) {
        return;
    }
    // The place is fixed before the guide line is drawn, so the line stands at the very frame the
    // commands will use.
    const ContextPlace place = openContextPlace(x, y, keyDown(Control::Key::control));
    drawGuideLine(place.frame);
    Window::PopupMenu menu;
    fillContextMenu(menu, place);
    // The callback puts the saved strip back, which takes the guide line away again.
    menu.show([this] { restoreBackground(); });
}

namespace {

std::string droppedExtension(const std::string& path) {
    std::string extension = System::FileName::getExtension(path);
    // Lower-casing lets "OBJECT" match "object". The cast to unsigned char is needed because
    // tolower is undefined for negative values other than EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The default cursor's size, used to place the drop tip below the pointer; 0 when there is no
// display.
int pointerHeight() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? static_cast<int>(gdk_display_get_default_cursor_size(display)) : 0;
}

constexpr const char* unsupportedDrop = "このファイルには対応していません";

} // namespace

bool EditLayerObjectControl::acceptsDroppedFile(const std::string& file) {
    if (file.empty()) {
        return false;
    }
    // An alias is taken by its extension alone, without opening the file and even without the
    // effect registry.
    if (droppedExtension(file) == "object") {
        return true;
    }
    // The choice the drop makes: a file is taken when a source is found for what the readers make of it.
    return Effect::EffectService::exists() && Effect::EffectService::get().getEffectNameForFile(file).has_value();
}

// The verdict is kept under the file's name until another name replaces it or procDropLeave clears
// it.
bool EditLayerObjectControl::acceptsDrag(const std::string& file) {
    // A drag asks at every move; the file is opened once.
    if (!dragVerdict_ || dragVerdict_->first != file) dragVerdict_.emplace(file, acceptsDroppedFile(file));
    return dragVerdict_->second;
}

// Each file is placed through an EditCommand of its own. With three files dropped on layer 5 they
// go to 5, 6 and 7; an empty list places nothing and returns true.
bool EditLayerObjectControl::dropFiles(const std::vector<std::string>& files, int layer, int frame) {
    auto& edit = owner_.edit();
    const auto refuse = [this](const std::string& text) {
        tellRefusal(text);
        return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // Added in 64 bits so that the sum cannot overflow before it is compared with the last
        // layer.
        const int64_t target = int64_t{layer} + static_cast<int64_t>(i);
        // Checked first: the model would refuse a layer past the last one only halfway through.
        if (target > Edit::maxLayerIndex) {
            return refuse("layer index out of range.");
        }
        if (file.empty()) {
            return refuse(unsupportedDrop);
        }
        const int place = static_cast<int>(target);
        if (droppedExtension(file) == "object") {
            Edit::EditCommand(edit).loadObjectAlias(file, place, frame);
            continue;
        }
        const auto effect = Effect::EffectService::exists() ? Effect::EffectService::get().getEffectNameForFile(file)
                                                            : std::optional<std::string>();
        if (!effect) {
            return refuse(unsupportedDrop);
        }
        Edit::EditCommand(edit).createObject(*effect, place, frame, Edit::EditCommand::makeFileAssigner(file));
    }
    return true;
}

// Only the first file decides whether the drag is welcome; the others are judged one by one in
// dropFiles.
bool EditLayerObjectControl::procDropOver(int x, int, Window::DropRecord& record) {
    if (!owner_.scene() || record.files.empty()) {
        return false;
    }
    // A refused file shows no guide line and no tip; letting it go says why (procDropRefused).
    if (!acceptsDrag(record.files.front())) {
        return false;
    }
    drawGuideLine(snappedFrameAt(x));
    if (Window::WindowService::exists()) {
        Window::ToolTips::show(record.screenX, record.screenY + pointerHeight(), "レイヤーに追加", 0);
    }
    return true;
}

bool EditLayerObjectControl::procDrop(int x, int y, Window::DropRecord& record) {
    // The tip and the guide line go first, so that they are also removed when the drop turns out
    // to have no scene or no files.
    if (Window::WindowService::exists()) Window::ToolTips::hide();
    restoreBackground();
    if (!owner_.scene() || record.files.empty()) {
        return false;
    }
    const TimelineView view = owner_.view();
    const int layer = static_cast<int>(std::clamp<int64_t>(view.layerAtPixel(y), 0, Edit::maxLayerIndex));
    return dropFiles(record.files, layer, snappedFrameAt(x));
}

void EditLayerObjectControl::tellRefusal(const std::string& text) {
    if (postRefusal) {
        postRefusal(text);
    } else {
        Dialog::postErrorText(text);
    }
}

void EditLayerObjectControl::procDropRefused(int, int, Window::DropRecord& record) {
    // Gives the reason only when the first file itself is unsupported; a drop refused for want of
    // a scene or files stays silent.
    if (owner_.scene() && !record.files.empty() && !acceptsDrag(record.files.front())) tellRefusal(unsupportedDrop);
}

void EditLayerObjectControl::procDropLeave() {
    restoreBackground();
    // Forgetting the verdict makes the next drag examine its file afresh, even one with the same
    // name.
    dragVerdict_.reset();
    if (Window::WindowService::exists()) Window::ToolTips::hide();
}

// The result is empty when there is no effect or the first one has no name. A translated name "A"
// with display name "B" gives "A : B"; two equal names give just "A".
std::string EditLayerObjectControl::objectTipText(const Edit::Object& object) {
    if (object.effects.empty() || !object.effects.front()->name) {
        return {};
    }
    auto& effect = *object.effects.front();
    std::string text = Translate::translate(Translate::Table::Effect, effect.name);
    const std::string display = effect.getDisplayName();
    if (display != text) text += " : " + display;
    return text;
}

void EditLayerObjectControl::procToolTip() {
    // An object whose layer is negative gets no tip.
    if (!hover || hover->layer < 0 || !Window::WindowService::exists()) {
        return;
    }
    const std::string text = objectTipText(*hover);
    if (!text.empty()) Window::ToolTips::showAtCursor(text);
}

} // namespace Component
