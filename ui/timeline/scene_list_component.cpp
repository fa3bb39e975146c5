/*
 * Shows the project's scenes as a stack of row controls under a header, and turns pointer input on
 * them into scene switches, reorderings and menu commands on the edit service. The rows are a
 * disposable view: rebuildList() makes them anew from the project, while the order itself lives in
 * each scene's displayOrder. A press arms a row, procDrag() asks sceneRowSwap() whether the
 * pointer has gone far enough, and swapRows() carries the swap out; a release without a drag
 * selects the scene instead. A dropped file has to pass acceptsSceneFile() while it hovers and
 * again when it lands.
 */
#include "ui/timeline/scene_list_component.h"

#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "foundation/string_util.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "ui/timeline/context_menu_entries.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Component {
namespace {

constexpr const char* sceneListTitle = "シーンリスト";

// A frame with a play mark: a scene of its own.
const Window::IconShape& sceneIcon() {
    static const Window::IconShape shape{
        std::array<Window::IconPoint, 3>{{{0.38, 0.3}, {0.38, 0.7}, {0.72, 0.5}}},
        std::nullopt,
        {{{0.1, 0.12}, {0.9, 0.12}, 0.08},
         {{0.9, 0.12}, {0.9, 0.88}, 0.08},
         {{0.9, 0.88}, {0.1, 0.88}, 0.08},
         {{0.1, 0.88}, {0.1, 0.12}, 0.08}},
    };
    return shape;
}

// Gives the part after the last dot in lower case, "a.PVO" becoming "pvo". A dot before the last
// slash belongs to a directory, so "/a.b/file" has no extension and yields an empty string.
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool effectsCanShow(const std::string& path) {
    return Effect::EffectService::exists() && Effect::EffectService::get().getEffectNameForFile(path).has_value();
}

} // namespace

// The 4 pixels are slack, so that a row does not flip back and forth at the border. With rows of
// 24 pixels a swap down needs d > 28: at d = 29 the row moves down by 24, the pointer is then 5
// below its new top, and nothing swaps back.
int sceneRowSwap(int d, int ownHeight, std::optional<int> previousHeight, std::optional<int> nextHeight) {
    if (d < 0) {
        // A taller previous row needs a longer way: for heights 20 and 40 the limit is (20 - 40) /
        // 2 - 4 = -14. After a swap down past that same row the pointer may be at -5, which stays
        // inside the limit.
        if (previousHeight && d < std::min((ownHeight - *previousHeight) / 2, 0) - 4) return -1;
        return 0;
    }
    if (nextHeight && d > std::min(*nextHeight, (ownHeight + *nextHeight) / 2) + 4) return 1;
    return 0;
}

// The two fixed extensions are decided before canShow is asked, so "txt" is refused even if an
// effect could show it. An empty canShow refuses the rest.
bool acceptsSceneFile(const std::string& path, const std::function<bool(const std::string&)>& canShow) {
    const std::string extension = lowerExtension(path);
    if (extension == "pvo") return true;
    if (extension == "txt") return false;
    return canShow && canShow(path);
}

// The row is built on the list's row frame, so the owner's list must already exist. The 2 pixels
// above rowHeight() are the gap that procPaint() fills under the body.
SceneButtonControl::SceneButtonControl(SceneListComponent& owner, std::shared_ptr<Edit::Scene> shown)
    : ButtonControl(owner.list->rowFrame(), 0, 0, 0, owner.rowHeight() + 2), list(owner), scene(std::move(shown)) {
    // The list reaches a row's geometry through this pointer; procDrag() reads the neighbours'
    // heights with it.
    widget = this;
    contextMenuTarget = true;
}

int SceneButtonControl::getOrder() const { return scene->displayOrder; }

void SceneButtonControl::setOrder(int order) { scene->displayOrder = order; }

bool SceneButtonControl::movable() const { return scene->number != 0; }

void SceneButtonControl::procLeftDown(int, int) {
    pressed = true;
    if (service) service->beginDrag(0, 0, movable() ? &Window::MouseCursor::system32652 : &Window::MouseCursor::no);
    procPaint();
}

void SceneButtonControl::procDrag(int, int y) {
    if (!pressed || !movable() || !owner) return;
    const int index = owner->getItemIndex(*this);
    // An index outside the rows gives no height, which sceneRowSwap() takes as no neighbour. The
    // first row thus cannot go up, nor the last one down.
    const auto heightAt = [this](int i) -> std::optional<int> {
        if (i < 0 || i >= static_cast<int>(owner->rows.size())) return std::nullopt;
        return owner->rows[static_cast<std::size_t>(i)]->widget->placement.height;
    };
    const int direction = sceneRowSwap(y, placement.height, heightAt(index - 1), heightAt(index + 1));
    if (direction != 0) list.swapRows(*this, direction);
}

void SceneButtonControl::procLeftUp(int, int) {
    // A release counts as a click if no drag has started. Without a mouse service it is a click
    // too.
    const bool click = !(service && service->dragStarted());
    pressed = false;
    procPaint();
    // Last: switching the scene rebuilds the rows, this one with them.
    if (click) list.edit.updateScene(scene->number);
}

void SceneButtonControl::procCaptureEnd() {
    pressed = false;
    procPaint();
}

void SceneButtonControl::procToolTip() { Window::ToolTips::showAtCursor(scene->getInfoTipText()); }

void SceneButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    std::vector<Edit::ContextMenuEntry> entries;
    list.edit.buildSceneMenu(*scene, entries);
    Window::appendContextMenuEntries(menu, entries);
    menu.insertSeparator();
    list.procWindowMenu(menu);
    // Set before the repaint, so that the row looks pressed while its menu is up; the callback
    // given to show() takes it back.
    menuOpen = true;
    procPaint();
    // The chosen command runs after the close and may rebuild the rows.
    menu.show([this] {
        menuOpen = false;
        procPaint();
    });
}

std::size_t SceneButtonControl::bodyBrush() const {
    // The order of the tests is the priority: the current scene's row keeps its selected colour
    // even while it is pressed, hovered or has its menu open.
    if (list.edit.getCurrentScene() == scene) return Window::BrushSet::buttonBodySelect;
    if (menuOpen) return Window::BrushSet::buttonBodyPress;
    if (!enabled) return Window::BrushSet::buttonBodyDisable;
    if (pressed) return Window::BrushSet::buttonBodyPress;
    if (hovered) return Window::BrushSet::buttonBodyHover;
    return Window::BrushSet::buttonBody;
}

void SceneButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int h = list.rowHeight();
    const int w = controlRect.width;
    fillRectangle(0, 0, w, h, brush(bodyBrush()));
    if (cairo_t* cr = context()) {
        // The icon takes a square as wide as the row is high, inset by 3 pixels, so the name
        // starts at x = h.
        Window::drawIcon(cr, sceneIcon(), originX_ + 3, originY_ + 3, originX_ + h - 3, originY_ + h - 3,
                         brush(ButtonControl::textBrush()));
        PangoLayout* text = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(text, Control::uiFont());
        pango_layout_set_single_paragraph_mode(text, TRUE);
        pango_layout_set_text(text, scene->name.c_str(), -1);
        // Pango ellipsizes only when a width is set, and a negative one means no limit, hence the
        // floor of 0 for a panel narrower than the icon. For w = 200 and h = 24 the name gets 176
        // pixels, times PANGO_SCALE.
        pango_layout_set_width(text, std::max(0, w - h) * PANGO_SCALE);
        pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
        PangoRectangle logical;
        pango_layout_get_extents(text, nullptr, &logical);
        const int textHeight = static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE));
        cairo_save(cr);
        cairo_set_source(cr, brush(ButtonControl::textBrush()));
        cairo_move_to(cr, originX_ + h, originY_ + (h - textHeight) / 2);
        pango_cairo_show_layout(cr, text);
        cairo_restore(cr);
        g_object_unref(text);
    }
    // Paints the strip below the body, which the control's height has beyond rowHeight().
    fillRectangle(0, h, w, controlRect.height, brush(Window::BrushSet::grouping));
}

const Window::WindowClient::DefaultLayout SceneListComponent::defaultLayout{0.0f, 0.7f, 0.2f, 1.0f, 0, true};

SceneListComponent::SceneListComponent(Edit::EditService& editService)
    : WindowClientRenderTarget(sceneListTitle, "Window.scene.list", defaultLayout), edit(editService) {
    build();
}

SceneListComponent::SceneListComponent(Window::PanelHost& host, Edit::EditService& editService)
    : WindowClientRenderTarget(host, sceneListTitle, "Window.scene.list", defaultLayout), edit(editService) {
    build();
}

SceneListComponent::~SceneListComponent() {
    // The listener goes first because it calls rebuildList(), which uses the list without a null
    // check.
    listeners_.close();
    list.reset();
    header.reset();
}

void SceneListComponent::build() {
    contextMenuTarget = true;
    dropTarget = true;
    frame.depth = depth;
    // The frame refers to clientRect instead of copying it, so procMove() only has to lay the
    // children out again.
    frame.source = &clientRect;
    frame.clip = &clientRect;
    Window::relayoutChildren(frame);
    header = std::make_unique<Control::TitleHeaderControl>(frame, sceneListTitle);
    list = std::make_unique<Control::ListItemControl>(frame, header->placement.height);
    // Registered only after the list exists, since the callback fills it. The event's argument is
    // ignored: whatever it is, all rows are rebuilt.
    if (edit.eventService) edit.eventService->sceneListeners.add(listeners_([this](int) { rebuildList(); }));
    rebuildList();
}

int SceneListComponent::rowHeight() const { return Setting::Style::listItemHeight; }

// Destroys the present rows, possibly the one whose handler led here, so a row must not touch its
// members after a call that can end in a rebuild. Items are added in the project's order and only
// then sorted by getOrder().
void SceneListComponent::rebuildList() {
    list->rows.clear();
    for (const auto& scene : edit.project.getSceneList())
        list->addItem(std::make_unique<SceneButtonControl>(*this, scene));
    list->sortByOrder();
    list->updateLayout();
    list->relayout();
    list->procPaint();
}

void SceneListComponent::swapRows(SceneButtonControl& row, int direction) {
    // A row that is not in the list, or a step beyond either end, changes nothing.
    const int index = list->getItemIndex(row);
    const int other = index + direction;
    if (index < 0 || other < 0 || other >= static_cast<int>(list->rows.size())) return;
    auto* neighbour = dynamic_cast<SceneButtonControl*>(list->rows[static_cast<std::size_t>(other)].get());
    // Both rows must be movable: otherwise dragging the second row up would push the root scene
    // out of first place.
    if (!neighbour || !row.movable() || !neighbour->movable()) return;
    // The scenes' orders change first, because sortByOrder() works from them; layout and painting
    // then follow the new sequence.
    edit.swapSceneOrder(*row.scene, *neighbour->scene);
    list->sortByOrder();
    list->updateLayout();
    list->relayout();
    list->procPaint();
    // Later pointer positions count from the row's new top.
    if (service && row.pressed) service->setDragOrigin(0, 0);
}

void SceneListComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    Window::paintChildren(frame);
}

void SceneListComponent::procMove() { Window::relayoutChildren(frame); }

void SceneListComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    menu.insertItem("シーンを新規作成", [this] { edit.createSceneFromCurrent(); });
    menu.insertSeparator();
    procWindowMenu(menu);
    menu.show();
}

bool SceneListComponent::procDropOver(int, int, Window::DropRecord& record) {
    // The first file alone decides; further files in the same drop are ignored here and in
    // procDrop().
    if (record.files.empty() || !acceptsSceneFile(record.files.front(), effectsCanShow)) return false;
    const int cursorHeight = gdk_display_get_default()
                                 ? static_cast<int>(gdk_display_get_default_cursor_size(gdk_display_get_default()))
                                 : 0;
    // The tip is put one cursor height lower, so that the pointer does not cover it. Without a
    // default display the shift is 0.
    Window::ToolTips::show(record.screenX, record.screenY + cursorHeight, "シーンを作成", 0);
    return true;
}

bool SceneListComponent::procDrop(int, int, Window::DropRecord& record) {
    // Hidden before the checks, so that the tip from hovering goes away even when the drop is
    // refused.
    Window::ToolTips::hide();
    if (record.files.empty()) return false;
    const std::string& path = record.files.front();
    if (!acceptsSceneFile(path, effectsCanShow)) return false;
    // An exchange file is imported as it is, while any other accepted file goes through an edit
    // command that builds a scene object from it. The result of either is handed back to the
    // caller.
    if (lowerExtension(path) == "pvo") return edit.importSceneFile(path);
    return Edit::EditCommand(edit).createSceneObjectFromFile(path);
}

void SceneListComponent::procDropLeave() { Window::ToolTips::hide(); }

} // namespace Component
