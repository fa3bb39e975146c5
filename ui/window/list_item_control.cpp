/*
 * Stacks row widgets from top to bottom and scrolls them by changing the vertical origin of the
 * frame they live in. The scroll bar sits in a second frame whose origin stays put, so it does not
 * move with the rows. The bar's handler and the right-button drag take the same path: setScroll
 * clamps and stores the position, relayoutChildren applies it to the rows, and procPaint draws the
 * result. Adding a row only stores it, so updateLayout and then relayout must follow before it has
 * its place.
 */
#include "ui/window/list_item_control.h"

#include "foundation/setting_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>

namespace Control {
namespace {

void paintFrame(Window::LayoutFrame& frame) {
    for (std::size_t i = 0; i < frame.controls.size(); ++i) {
        Window::WindowControl* control = frame.controls[i];
        // Rows scrolled out of the view cost nothing.
        if (control->visible && control->visibleRect.width > 0 && control->visibleRect.height > 0) control->procPaint();
    }
}

} // namespace

void ListItemBase::swap(ListItemBase& other) {
    if (!movable() || !other.movable() || !owner) return;
    const int mine = getOrder();
    setOrder(other.getOrder());
    other.setOrder(mine);
    ListItemControl* list = owner;
    // The order matters: updateLayout stacks the rows as they stand in the vector, and relayout
    // then applies those placements before painting.
    list->sortByOrder();
    list->updateLayout();
    list->relayout();
    list->procPaint();
}

ListItemControl::ListItemControl(Window::LayoutFrame& frame, int y) : WindowControlRenderTarget(frame, 0, y, 0, 0) {
    rightButtonTarget = true;
    wheelTarget = true;
    // Both frames point at the list's own rectangles instead of copying them, so they see its
    // current position and size.
    for (Window::LayoutFrame* f : {&outer_, &inner_}) {
        f->depth = depth;
        f->clip = &visibleRect;
        f->source = &controlRect;
    }
    Window::relayoutChildren(outer_);
    Window::relayoutChildren(inner_);
    scrollBar = std::make_unique<ScrollBarControl>(outer_, -barWidth(), 0, barWidth());
    scrollBar->setShown(false);
    scrollBar->changeHandler = [this](ScrollBarControl&, int first) {
        setScroll(first);
        Window::relayoutChildren(inner_);
        procPaint();
    };
}

ListItemControl::~ListItemControl() {
    // Rows first: their widgets are in the inner frame.
    rows.clear();
    // Members are destroyed in reverse order of declaration, so without this explicit clearing
    // both frames would go before the controls placed in them.
    scrollBar.reset();
}

int ListItemControl::barWidth() const { return Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 20; }

ListItemBase& ListItemControl::addItem(std::unique_ptr<ListItemBase> row) {
    row->owner = this;
    rows.push_back(std::move(row));
    return *rows.back();
}

// Keeps each widget's height and sets the rest: heights 30 and 50 give tops 0 and 30 and a
// contentHeight of 80. Rows without a widget take no space.
void ListItemControl::updateLayout() {
    contentHeight = 0;
    const int width = scrollBar->visible ? -barWidth() : 0;
    for (const auto& row : rows) {
        if (!row->widget) continue;
        const int height = row->widget->placement.height;
        row->widget->placement = {0, contentHeight, width, height};
        contentHeight += height;
    }
}

// Clamps so that the view ends with the content: with 500 of content in a height of 200, a request
// for 350 becomes 300. Callers must lay out inner_ afterwards for the rows to move.
void ListItemControl::setScroll(int requested) {
    const int height = controlRect.height;
    const int first = std::clamp(requested, 0, std::max(contentHeight - height, 0));
    scrollBar->minimum = std::min(contentHeight, 0);
    scrollBar->maximum = std::max(contentHeight, 0);
    scrollBar->setPosition(first, first + height);
    inner_.originY = first;
    if (contentHeight > height && !scrollBar->visible) {
        scrollBar->setShown(true);
        scrollBar->placement = {-barWidth(), 0, barWidth(), 0};
        // Twice the average row height: 10 rows totalling 500 give a step of 100.
        scrollBar->step = rows.empty() ? 1 : std::max(1, 2 * contentHeight / static_cast<int>(rows.size()));
        // Showing or hiding the bar changes the row width but no heights, so contentHeight stays
        // valid.
        updateLayout();
    } else if (contentHeight <= height && scrollBar->visible) {
        scrollBar->setShown(false);
        updateLayout();
    }
}

int ListItemControl::getItemIndex(const ListItemBase& row) const {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == &row) return static_cast<int>(i);
    return -1;
}

void ListItemControl::sortByOrder() {
    // Rows with equal order values may land in any sequence among themselves.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->getOrder() < b->getOrder(); });
}

void ListItemControl::relayout() {
    // Requesting the current position again clamps it anew after the content or the list's height
    // has changed.
    setScroll(scrollBar->first);
    Window::relayoutChildren(outer_);
    Window::relayoutChildren(inner_);
}

void ListItemControl::procMove() { relayout(); }

void ListItemControl::procRightDown(int x, int y) {
    pressed = true;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::arrow);
    dragOrigin = scrollBar->first;
}

void ListItemControl::procDrag(int, int y) {
    // Counts from the position at the press, so repeated calls don't add up: from 100, a y of 30
    // gives 70.
    setScroll(dragOrigin - y);
    Window::relayoutChildren(inner_);
    procPaint();
}

void ListItemControl::procWheel(int x, int y, int delta) {
    // Converts the point from the list's coordinates to the bar's.
    scrollBar->procWheel(x + controlRect.x - scrollBar->controlRect.x, y + controlRect.y - scrollBar->controlRect.y,
                         delta);
}

void ListItemControl::procPaint() {
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    // Rows cover only their own area, so the rest is filled: content of 120 in a height of 200,
    // unscrolled, leaves a gap starting at 120.
    const int below = contentHeight - inner_.originY;
    if (below < controlRect.height)
        fillRectangle(0, std::max(below, 0), controlRect.width, controlRect.height,
                      Window::WindowService::get().brushes()[Window::BrushSet::background]);
    paintFrame(outer_);
    paintFrame(inner_);
}

} // namespace Control
