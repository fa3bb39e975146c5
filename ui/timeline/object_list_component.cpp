/*
 * Lists the objects under the playback cursor, at most one per layer, as rows with an icon, a
 * name, a lock and an enable button. Scene, frame and object events collect the objects anew and
 * hand them to the rows, while selection and focus events only repaint, since they change nothing
 * but colours. Clicks on a row go to the edit service, and the row then gets its colour from the
 * scene's selection or focus. The display options filter the collection and are switched from the
 * window menu.
 */
#include "ui/timeline/object_list_component.h"

#include "effect/effect_base.h"
#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "media/resource/text_layout.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "ui/timeline/context_menu_entries.h"
#include "ui/window/brush_set.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Component {
namespace {

constexpr const char* objectListTitle = "オブジェクトリスト";
constexpr int ctrlKeyCode = 17;

// The pointer is borrowed from the object, and null when it has no effects.
Effect::EffectBase* firstEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

using Line = Window::IconLine;
constexpr double stroke = 0.08;

Window::IconShape linesOnly(std::vector<Line> lines) { return Window::IconShape{std::nullopt, std::nullopt, lines}; }

} // namespace

// Walks the layers upwards, so the result is in layer order. An object has to pass two filters:
// the option for its role and the one for its media.
std::vector<std::shared_ptr<Edit::Object>> collectListedObjects(const Edit::Scene& scene,
                                                                const ObjectListOptions& options) {
    std::vector<std::shared_ptr<Edit::Object>> listed;
    const int frame = scene.cursorFrame;
    // Takes the smaller of two inclusive indices; a scene without layers gives -1 and the loop
    // does not run.
    const int last = std::min(scene.getLastLayer(), scene.getLayerCount() - 1);
    for (int layer = 0; layer <= last; ++layer) {
        const Edit::LayerEntry& entry = scene.getLayerEntry(layer);
        // Finds the first object that ends at or after the cursor; it covers the cursor only if it
        // has also started. With objects at 0 to 10 and 20 to 30 and the cursor at 15, the second
        // is found, but it starts later, so the layer lists nothing.
        const auto found = Edit::lowerBoundLayerObjectByEnd(entry, frame);
        if (found == entry.objects.end() || (*found)->start > frame) continue;
        const Effect::EffectBase* effect = firstEffect(**found);
        if (!effect) continue;
        switch (effect->role) {
        case Effect::EffectRole::Input:
            if (!options.displayMediaObject) continue;
            break;
        case Effect::EffectRole::Control:
            if (!options.displayControlObject) continue;
            break;
        case Effect::EffectRole::Filter:
            if (!options.displayFilterObject) continue;
            break;
        default: continue;
        }
        // An effect with both picture and sound counts as video, so the audio option does not
        // affect it.
        const bool video =
            effect->media == Effect::EffectMedia::Video || effect->media == Effect::EffectMedia::VideoAudio;
        if (!(video ? options.displayVideoObject : options.displayAudioObject)) continue;
        listed.push_back(*found);
    }
    return listed;
}

// The order of the tests decides: clipping wins over the kind of source, and the movie, scene and
// text kinds win over the audio medium. An object without effects gets the gear.
ObjectIcon objectIconOf(const Edit::Object& object) {
    const Effect::EffectBase* effect = firstEffect(object);
    if (!effect) return ObjectIcon::Gear;
    switch (effect->role) {
    case Effect::EffectRole::Input:
        if (object.clipping) return ObjectIcon::Clipping;
        if (effect->kind == Effect::EffectKind::MovieSource || effect->kind == Effect::EffectKind::SceneSource)
            return ObjectIcon::Film;
        if (effect->kind == Effect::EffectKind::TextSource) return ObjectIcon::Text;
        if (effect->media == Effect::EffectMedia::Audio) return ObjectIcon::Speaker;
        return ObjectIcon::Picture;
    case Effect::EffectRole::Control:
        if (effect->kind == Effect::EffectKind::CameraControl) return ObjectIcon::Camera;
        if (effect->kind == Effect::EffectKind::GroupControl || effect->kind == Effect::EffectKind::GroupAudioControl)
            return ObjectIcon::Chain;
        return ObjectIcon::Gear;
    case Effect::EffectRole::Filter:
        return effect->media == Effect::EffectMedia::Video ? ObjectIcon::Sparkles : ObjectIcon::Gear;
    default: return ObjectIcon::Gear;
    }
}

// The shapes must stand in the order of the ObjectIcon values, because the icon's value is used as
// the index. They are built once, on the first call, so the returned reference stays valid. Rings,
// perforations and similar dots are lines whose two ends coincide.
const Window::IconShape& objectIconShape(ObjectIcon icon) {
    static const Window::IconShape shapes[] = {
        // Clipping: two crossed blades with their rings.
        linesOnly({{{0.2, 0.15}, {0.7, 0.75}, stroke},
                   {{0.8, 0.15}, {0.3, 0.75}, stroke},
                   {{0.25, 0.85}, {0.25, 0.85}, 0.2},
                   {{0.75, 0.85}, {0.75, 0.85}, 0.2}}),
        // Film: a strip with its perforations.
        linesOnly({{{0.2, 0.1}, {0.2, 0.9}, stroke},
                   {{0.8, 0.1}, {0.8, 0.9}, stroke},
                   {{0.2, 0.5}, {0.8, 0.5}, stroke},
                   {{0.1, 0.2}, {0.1, 0.2}, 0.1},
                   {{0.1, 0.5}, {0.1, 0.5}, 0.1},
                   {{0.1, 0.8}, {0.1, 0.8}, 0.1},
                   {{0.9, 0.2}, {0.9, 0.2}, 0.1},
                   {{0.9, 0.5}, {0.9, 0.5}, 0.1},
                   {{0.9, 0.8}, {0.9, 0.8}, 0.1}}),
        // Text: the letter T.
        linesOnly({{{0.15, 0.15}, {0.85, 0.15}, 0.12}, {{0.5, 0.15}, {0.5, 0.9}, 0.12}}),
        // Speaker: a cone and a wave.
        Window::IconShape{std::array<Window::IconPoint, 3>{{{0.15, 0.5}, {0.55, 0.15}, {0.55, 0.85}}},
                          Window::IconRectangle{0.1, 0.35, 0.3, 0.65},
                          {{{0.7, 0.3}, {0.8, 0.5}, stroke}, {{0.8, 0.5}, {0.7, 0.7}, stroke}}},
        // Picture: a frame with a mountain.
        Window::IconShape{std::array<Window::IconPoint, 3>{{{0.2, 0.8}, {0.45, 0.4}, {0.7, 0.8}}},
                          std::nullopt,
                          {{{0.1, 0.15}, {0.9, 0.15}, stroke},
                           {{0.9, 0.15}, {0.9, 0.85}, stroke},
                           {{0.9, 0.85}, {0.1, 0.85}, stroke},
                           {{0.1, 0.85}, {0.1, 0.15}, stroke},
                           {{0.72, 0.35}, {0.72, 0.35}, 0.15}}},
        // Camera: a body and a lens cone.
        Window::IconShape{std::array<Window::IconPoint, 3>{{{0.65, 0.5}, {0.95, 0.25}, {0.95, 0.75}}},
                          Window::IconRectangle{0.05, 0.3, 0.65, 0.7},
                          {}},
        // Chain: two links.
        linesOnly({{{0.1, 0.55}, {0.35, 0.3}, 0.12},
                   {{0.35, 0.3}, {0.5, 0.45}, 0.12},
                   {{0.5, 0.55}, {0.65, 0.7}, 0.12},
                   {{0.65, 0.7}, {0.9, 0.45}, 0.12},
                   {{0.4, 0.6}, {0.6, 0.4}, stroke}}),
        // Gear: a hub and its teeth.
        linesOnly({{{0.5, 0.1}, {0.5, 0.9}, 0.12},
                   {{0.1, 0.5}, {0.9, 0.5}, 0.12},
                   {{0.22, 0.22}, {0.78, 0.78}, 0.12},
                   {{0.78, 0.22}, {0.22, 0.78}, 0.12},
                   {{0.5, 0.5}, {0.5, 0.5}, 0.5}}),
        // Sparkles: a large and a small star.
        linesOnly({{{0.4, 0.15}, {0.4, 0.85}, stroke},
                   {{0.1, 0.5}, {0.7, 0.5}, stroke},
                   {{0.8, 0.1}, {0.8, 0.35}, stroke},
                   {{0.68, 0.22}, {0.92, 0.22}, stroke}}),
    };
    return shapes[static_cast<std::size_t>(icon)];
}

// Draws the padlock in units of the control's shorter side, so a 20 by 16 control uses 16 and the
// lock keeps its proportions.
void LockButtonControl::paintCheck() {
    cairo_t* cr = context();
    cairo_pattern_t* ink = brush(14);
    if (!cr || !ink) return;
    const double m = std::min(controlRect.width, controlRect.height);
    const double x = originX_;
    const double y = originY_;
    // Saving and restoring keeps the ink and the line width from leaking into whatever is drawn
    // next.
    cairo_save(cr);
    cairo_set_source(cr, ink);
    cairo_rectangle(cr, x + 0.2 * m, y + 0.48 * m, 0.6 * m, 0.4 * m);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.1 * m);
    // The shackle closes into the body while locked and stands open beside it otherwise.
    const double right = checked ? 0.68 : 0.9;
    // With a side of 20 the body spans 4 to 16. The right leg stands at 13.6, over the body, while
    // locked, and at 18, beside it, while open.
    cairo_move_to(cr, x + 0.32 * m, y + 0.48 * m);
    cairo_line_to(cr, x + 0.32 * m, y + 0.28 * m);
    cairo_curve_to(cr, x + 0.32 * m, y + 0.08 * m, x + right * m, y + 0.08 * m, x + right * m, y + 0.28 * m);
    // Only the closed shackle's right leg comes down to the body's top edge; the open one ends
    // above it.
    if (checked) cairo_line_to(cr, x + right * m, y + 0.48 * m);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The control is two pixels taller than the row height; procPaint fills that strip as the dividing
// line.
ObjectButtonControl::ObjectButtonControl(ObjectListComponent& owner, std::shared_ptr<Edit::Object> shown)
    : ButtonControl(owner.list->rowFrame(), 0, 0, 0, owner.rowHeight() + 2), list(owner) {
    widget = this;
    contextMenuTarget = true;
    const int h = owner.rowHeight();
    // The negative position counts from the right edge. For a row height of 24 the strip starts at
    // -42, the lock takes 0 to 18 in it and the enable button starts at 21. The name's width in
    // procPaint is computed to end at this same position.
    buttons = std::make_unique<Control::LayoutControl>(*this, 6 - 2 * h, 3, 0, h - 6);
    lock = std::make_unique<LockButtonControl>(*buttons, 0, 0, h - 6, h - 6);
    lock->toolTipText = "プレビュー編集の操作をロック";
    lock->framed = false;
    // Asking the row for its brush each time lets the lock follow the row's hover and selection
    // colours.
    lock->backgroundBrushProvider = [this] { return getBackgroundBrush(); };
    // Both handlers read the object when they are called, so they act on whichever one setObject
    // gave the row last.
    lock->setChangeHandler([this](Control::CheckButtonControl& check) {
        Edit::EditCommand(list.edit).setLockSelectedObject(object, check.checked);
    });
    enable = std::make_unique<Control::CheckButtonControl>(*buttons, h - 3, 0, h - 6, 0);
    enable->setChangeHandler([this](Control::CheckButtonControl& check) {
        Edit::EditCommand(list.edit).setEnableSelectedObject(object, check.checked);
    });
    clickHandler = [](ButtonControl& button) { static_cast<ObjectButtonControl&>(button).click(); };
    // Comes last, because it writes to the lock and enable buttons created above.
    setObject(std::move(shown));
}

// Also called for an unchanged object at every list update. The icon is worked out only for a new
// object, while the tips and the check marks are read from the effect every time.
void ObjectButtonControl::setObject(std::shared_ptr<Edit::Object> shown) {
    if (shown != object) {
        object = std::move(shown);
        icon = object ? objectIconOf(*object) : ObjectIcon::Gear;
    }
    const Effect::EffectBase* effect = object ? firstEffect(*object) : nullptr;
    const bool filter = effect && effect->role == Effect::EffectRole::Filter;
    enable->toolTipText = filter ? "フィルタ効果の有効・無効" : "オブジェクトの表示・非表示";
    // Audio objects show no lock. Without an object or an effect the lock stays visible, but both
    // buttons are unchecked.
    lock->visible = !(effect && effect->media == Effect::EffectMedia::Audio);
    lock->checked = effect && effect->displayLock;
    enable->checked = effect && !effect->disable;
}

// As soon as anything is selected only the selection counts, so a focused object outside it is not
// highlighted. The focus decides only while the selection is empty.
bool ObjectButtonControl::isSelected() const {
    const auto scene = list.edit.getCurrentScene();
    if (!scene || !object) return false;
    if (!scene->selection.objects.empty()) return object->selected;
    return scene->focusObject == object;
}

cairo_pattern_t* ObjectButtonControl::getBackgroundBrush() const {
    if (isSelected()) return brush(Window::BrushSet::buttonBodySelect);
    return brush(hovered ? Window::BrushSet::buttonBodyHover : Window::BrushSet::buttonBody);
}

// Selects the object and has this row hold Ctrl. If the selection is refused, Ctrl is left alone.
void ObjectButtonControl::selectAndHoldCtrl(const std::shared_ptr<Edit::Object>& selected) {
    if (!list.edit.selectObject(selected, true)) return;
    const auto& keys = list.edit.seams.keyHolder;
    // An existing holder is not replaced. A missing hasHolder function is taken to mean that
    // nobody holds a key.
    if (keys.setHolder && !(keys.hasHolder && keys.hasHolder())) keys.setHolder(this, ctrlKeyCode);
}

void ObjectButtonControl::click() {
    const auto& keys = list.edit.seams.keyHolder;
    const auto scene = list.edit.getCurrentScene();
    // A copy, so that both calls below use the clicked object even if the row is given another one
    // in between.
    const std::shared_ptr<Edit::Object> clicked = object;
    if (keys.isCtrlDown && keys.isCtrlDown()) {
        // The first Ctrl click on top of a mere focus selects the focused object as well, so that
        // it and the clicked one end up together in the selection.
        if (scene->selection.objects.empty() && scene->focusObject) selectAndHoldCtrl(scene->focusObject);
    } else {
        list.edit.setFocusObject(clicked);
    }
    selectAndHoldCtrl(clicked);
}

void ObjectButtonControl::procKeyRelease() { list.edit.clearSelectionByClick(this); }

void ObjectButtonControl::procCaptureEnd() {
    ButtonControl::procCaptureEnd();
    list.edit.clearSelectionByClick(this);
}

void ObjectButtonControl::procContextMenu(int x, int y) {
    const auto& keys = list.edit.seams.keyHolder;
    const auto scene = list.edit.getCurrentScene();
    // With Ctrl down an existing selection is kept for the menu. Otherwise this row's object is
    // selected first, so that the list's menu finds a selection and offers the object commands.
    const bool keep = keys.isCtrlDown && keys.isCtrlDown() && !scene->selection.objects.empty();
    if (!keep) selectAndHoldCtrl(object);
    list.procContextMenu(x, y);
}

void ObjectButtonControl::procToolTip() {
    const Effect::EffectBase* effect = object ? firstEffect(*object) : nullptr;
    if (!effect) return;
    // The cast is needed because firstEffect's result is held as const here while getDisplayName
    // is not a const method.
    Window::ToolTips::showAtCursor(list.edit.getLayerName(object->layer) + " : " +
                                   const_cast<Effect::EffectBase*>(effect)->getDisplayName());
}

// Paints the background first, then the icon and name over it, the dividing line below the row
// height, and last the buttons if nobody else will paint them.
void ObjectButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int h = list.rowHeight();
    const int w = controlRect.width;
    fillRectangle(0, 0, w, h, getBackgroundBrush());
    cairo_t* cr = context();
    Effect::EffectBase* effect = object ? firstEffect(*object) : nullptr;
    if (cr) {
        cairo_pattern_t* ink = brush(ButtonControl::textBrush());
        Window::drawIcon(cr, objectIconShape(icon), originX_ + 3, originY_ + 3, originX_ + h - 3, originY_ + h - 3,
                         ink);
        if (effect) {
            // The name starts one row height in and must end where the buttons begin. For a width
            // of 300 and a height of 24 that leaves 234 pixels, from 24 to 258. In a narrow window
            // the result could turn negative, hence the lower bound of 0.
            PangoLayout* text = nameLayout(effect->getDisplayName(), std::max(0, w - 3 * h + 6));
            PangoRectangle logical;
            pango_layout_get_extents(text, nullptr, &logical);
            // Pango measures in units of 1 / PANGO_SCALE pixel. The height is rounded up to whole
            // pixels and used to centre the name vertically.
            const int textHeight = static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE));
            cairo_save(cr);
            cairo_set_source(cr, ink);
            cairo_move_to(cr, originX_ + h, originY_ + (h - textHeight) / 2);
            pango_cairo_show_layout(cr, text);
            cairo_restore(cr);
        }
    }
    fillRectangle(0, h, w, controlRect.height, brush(Window::BrushSet::grouping));
    // During a full list paint the buttons get their turn from the list, and painting them here
    // would do it twice. When the row repaints alone, its background has just covered them, so it
    // must paint them itself.
    if (list.paintingRows()) return; // the list paints the buttons next
    Window::paintChildren(*buttons);
}

// Keeps the last layout and rebuilds it only when the text or the width changes, which saves
// shaping the name again at every frame of playback. The row owns the result, and the next rebuild
// replaces it.
PangoLayout* ObjectButtonControl::nameLayout(const std::string& text, int width) {
    if (!nameLayout_ || text != nameText_ || width != nameWidth_) {
        nameLayout_ = Resource::TextLayout::create(Control::uiFont(), text);
        // Keeps a name containing line breaks on one line.
        pango_layout_set_single_paragraph_mode(nameLayout_.get(), TRUE);
        pango_layout_set_width(nameLayout_.get(), width * PANGO_SCALE);
        // Takes effect only together with the width set above; a name too long for it ends in an
        // ellipsis.
        pango_layout_set_ellipsize(nameLayout_.get(), PANGO_ELLIPSIZE_END);
        nameText_ = text;
        nameWidth_ = width;
    }
    return nameLayout_.get();
}

const Window::WindowClient::DefaultLayout ObjectListComponent::defaultLayout{0.8f, 0.0f, 1.0f, 0.3f, 1, true};

ObjectListComponent::ObjectListComponent(Edit::EditService& editService)
    : WindowClientRenderTarget(objectListTitle, "Window.object.list", defaultLayout), edit(editService) {
    build();
}

ObjectListComponent::ObjectListComponent(Window::PanelHost& host, Edit::EditService& editService)
    : WindowClientRenderTarget(host, objectListTitle, "Window.object.list", defaultLayout), edit(editService) {
    build();
}

ObjectListComponent::~ObjectListComponent() {
    // The listeners are closed first, so that no event can reach updateList or paintRows after the
    // list is gone. The list and header go next, while the frame they sit in still exists.
    listeners_.close();
    list.reset();
    header.reset();
}

// Shared by both constructors. The options are registered and attached to the ini before the first
// updateList, which filters by them.
void ObjectListComponent::build() {
    config_.addInt("DisplayVideoObject", options.displayVideoObject, 1);
    config_.addInt("DisplayAudioObject", options.displayAudioObject, 1);
    config_.addInt("DisplayControlObject", options.displayControlObject, 1);
    config_.addInt("DisplayFilterObject", options.displayFilterObject, 1);
    config_.addInt("DisplayMediaObject", options.displayMediaObject, 1);
    config_.attach(*mainIni_);
    contextMenuTarget = true;
    frame.depth = depth;
    frame.source = &clientRect;
    frame.clip = &clientRect;
    // The frame is laid out before the header and the list are created inside it.
    Window::relayoutChildren(frame);
    header = std::make_unique<Control::TitleHeaderControl>(frame, objectListTitle);
    // The list starts right below the header, so the header has to exist first.
    list = std::make_unique<Control::ListItemControl>(frame, header->placement.height);
    // Without an event service the list is filled once at the end of this method and afterwards
    // changes only through the option items.
    if (auto* events = edit.eventService) {
        events->objectListeners.add(listeners_([this](const Event::EventService::ObjectHandle&) { updateList(); }));
        events->frameListeners.add(listeners_([this](int) { updateList(); }));
        events->sceneListeners.add(listeners_([this](int) { updateList(); }));
        events->selectionListeners.add(listeners_([this] { paintRows(); }));
        events->focusListeners.add(listeners_([this](const Event::EventService::ObjectHandle&) { paintRows(); }));
    }
    updateList();
}

int ObjectListComponent::rowHeight() const { return Setting::Style::listItemHeight; }

void ObjectListComponent::collectObjects() {
    // Cleared first, so that without a current scene the list becomes empty instead of keeping the
    // old objects.
    objects.clear();
    if (const auto scene = edit.getCurrentScene()) objects = collectListedObjects(*scene, options);
}

void ObjectListComponent::updateList() {
    collectObjects();
    // Only the counts are compared. Three rows and three objects reuse the rows, row i taking
    // object i even if it is a different one; a fourth object has all rows built anew.
    if (list->rows.size() == objects.size()) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            static_cast<ObjectButtonControl*>(list->rows[i].get())->setObject(objects[i]);
        // The same rows in the same places: laying them out again would move nothing, and this
        // runs at every frame of playback.
        paintRows();
        return;
    }
    list->rows.clear();
    for (const auto& object : objects) list->addItem(std::make_unique<ObjectButtonControl>(*this, object));
    // Rows report no order value: they stay in layer order, so no sort is needed.
    list->updateLayout();
    list->relayout();
    paintRows();
}

// Raises paintingRows_ while the list paints, which tells each row to leave its buttons to the
// list. The guard's destructor lowers the flag again, even if painting throws; otherwise a row
// repainting alone would lose its buttons.
void ObjectListComponent::paintRows() {
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{paintingRows_};
    paintingRows_ = true;
    list->procPaint();
}

void ObjectListComponent::procPaint() {
    // Events can ask for painting at any time, but this full paint needs a visible window with a
    // draw state.
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    header->procPaint();
    paintRows();
}

void ObjectListComponent::procMove() { Window::relayoutChildren(frame); }

void ObjectListComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    const auto scene = edit.getCurrentScene();
    // With nothing selected, or without a scene, only pasting is offered, greyed out while the
    // clipboard is empty. A right click on a row selects its object before coming here and so
    // normally gets the other branch.
    if (!scene || scene->selection.objects.empty()) {
        const Window::MenuItemRef paste =
            menu.insertItem("貼り付け", [this] { Edit::EditCommand(edit).pasteObject(); });
        if (edit.clipboard.objects.empty()) Window::enableMenuItem(paste, false);
    } else {
        std::vector<Edit::ContextMenuEntry> entries;
        edit.buildEditMenu(entries);
        entries.push_back({});
        edit.buildLayerRangeMenu(entries);
        edit.buildGroupMenu(entries);
        Window::appendContextMenuEntries(menu, entries);
    }
    menu.insertSeparator();
    procWindowMenu(menu);
    menu.show();
}

void ObjectListComponent::procWindowMenu(Window::BaseMenu& menu) {
    Window::BaseMenu submenu(menu, "オプション");
    const auto option = [&](const char* text, int& key) {
        // The handler keeps a reference to the option itself, a member of this component, so it is
        // still valid when the item is chosen. A chosen item flips the value between 1 and 0 and
        // collects the list anew; the tick shows the value from when the menu was built.
        const Window::MenuItemRef item = submenu.insertItem(text, [this, &key] {
            key = key ? 0 : 1;
            updateList();
        });
        Window::checkMenuItem(item, key != 0);
    };
    option("メディアオブジェクトを表示する", options.displayMediaObject);
    option("フィルタオブジェクトを表示する", options.displayFilterObject);
    option("制御オブジェクトを表示する", options.displayControlObject);
    submenu.insertSeparator();
    option("映像(画像)系のオブジェクトを表示する", options.displayVideoObject);
    option("音声系のオブジェクトを表示する", options.displayAudioObject);
    // The base class adds its entries after the options submenu.
    WindowClientRenderTarget::procWindowMenu(menu);
}

} // namespace Component
