/*
 * Keeps the docked panels' rectangles as fractions of the layout area and turns separator presses
 * and drags into changes of those fractions. The edits (docking, moving, exchanging, dragging)
 * only need to leave roughly right extents and order; normalizeLayout then fits all areas and
 * panels together without gaps. A drag runs in a fixed order: hitSeparator stores two panels, the
 * orientation and the position, collectSeparatorClients extends that list along the line and notes
 * which edge each panel moves, and dragSeparator moves those edges. The shared drag list and
 * position stay valid between mouse moves until an exchange of panels replaces or clears them.
 */
#include "ui/window/panel_layout.h"

#include "ui/window/window_mouse_service.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// Numbers for the four edges, so that one piece of code can work along either axis by choosing
// indices. WindowClient::edgeIndex stores them for the panels of a drag.
enum Edge { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

// Returns a reference, so callers both read and assign through it. Any index other than 0, 1 or 2
// means the bottom edge.
float& edge(WindowClient& panel, int index) {
    switch (index) {
    case EdgeLeft: return panel.left;
    case EdgeTop: return panel.top;
    case EdgeRight: return panel.right;
    default: return panel.bottom;
    }
}

// The tolerance is in fractions, not pixels: 0.0001 of a layout 2000 pixels wide is 0.2 pixel. It
// absorbs float rounding when two panels' edges are compared.
bool same(float a, float b) { return std::fabs(a - b) < PanelLayout::adjacencyTolerance; }

// The side areas stack their panels top to bottom; the others left to right.
bool stacksVertically(int area) { return area == 0 || area == 1; }

// The pixel edges of a shown panel as the separator tests see them.
struct PixelEdges {
    // Right and bottom already have the separator taken off, so a panel thinner than the separator
    // has right below left or bottom below top. Users of these values therefore take the larger of
    // the two.
    int left, top, right, bottom;
};

// The separator is cut from the end of each panel. With a width of 1000 and a separator of 4, a
// panel from 0 to 0.25 gets pixels 0 to 246, and its right neighbour starts at 250.
PixelEdges pixelEdges(const WindowClient& panel, int layoutWidth, int layoutHeight, int separator) {
    return {static_cast<int>(static_cast<float>(layoutWidth) * panel.left),
            static_cast<int>(static_cast<float>(layoutHeight) * panel.top),
            static_cast<int>(static_cast<float>(layoutWidth) * panel.right) - separator,
            static_cast<int>(static_cast<float>(layoutHeight) * panel.bottom) - separator};
}

} // namespace

// The panel must leave both lists, since they hold plain pointers and a removal can come in the
// middle of a drag. If fewer than two drag panels remain, dragSeparator does nothing.
void PanelLayout::removePanel(WindowClient& panel) {
    std::erase(panels_, &panel);
    std::erase(dragClients_, &panel);
}

std::vector<WindowClient*> PanelLayout::getAreaClients(int area) const {
    std::vector<WindowClient*> clients;
    for (WindowClient* panel : panels_) {
        if (!panel->isHidden() && panel->area == area) clients.push_back(panel);
    }
    return clients;
}

std::vector<WindowClient*> PanelLayout::getSortedAreaClients(int area) const {
    std::vector<WindowClient*> clients = getAreaClients(area);
    // Stable, so that panels on the same edge come in the same order every time.
    if (stacksVertically(area))
        std::stable_sort(clients.begin(), clients.end(), [](auto* a, auto* b) { return a->top < b->top; });
    else
        std::stable_sort(clients.begin(), clients.end(), [](auto* a, auto* b) { return a->left < b->left; });
    return clients;
}

LayoutBounds PanelLayout::getClientBounds(const std::function<bool(const WindowClient&)>& predicate) const {
    // Starts inside out, so the first matching panel sets all four edges. With no match, or when
    // the box has no width or no height, the test below returns all zeros.
    LayoutBounds bounds{1, 1, 0, 0};
    for (const WindowClient* panel : panels_) {
        if (panel->isHidden() || !predicate(*panel)) continue;
        bounds.left = std::min(bounds.left, panel->left);
        bounds.top = std::min(bounds.top, panel->top);
        bounds.right = std::max(bounds.right, panel->right);
        bounds.bottom = std::max(bounds.bottom, panel->bottom);
    }
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return {};
    return bounds;
}

// Hidden panels are clamped too, but take no part in the fitting. The start edges are clamped
// before the end edges, whose lower limit they are. Areas are handled in ascending order and only
// the current area's panels are rewritten, so each area is measured against later ones that still
// have their clamped extents.
void PanelLayout::normalizeLayout() {
    for (WindowClient* panel : panels_) {
        panel->left = std::clamp(panel->left, 0.0f, 0.999f);
        panel->top = std::clamp(panel->top, 0.0f, 0.999f);
        panel->right = std::clamp(panel->right, panel->left, 1.0f);
        panel->bottom = std::clamp(panel->bottom, panel->top, 1.0f);
    }
    // What the areas handled so far have left over. Each side area cuts a strip from it, and the
    // centre takes the remainder. If a left area spans 0 to 0.25 and the others 0.25 to 1, its
    // share is 1 * 0.25 / (0.75 + 0.25) = 0.25, so a layout that already fits keeps its
    // proportions.
    LayoutBounds rest{0, 0, 1, 1};
    for (int area = 0; area < 5; ++area) {
        std::vector<WindowClient*> clients = getAreaClients(area);
        if (clients.empty()) continue;
        LayoutBounds own = getClientBounds([area](const WindowClient& c) { return c.area == area; });
        // Shown panels without any extent would otherwise get a strip of zero size beside the
        // later areas. The tiny box gives them a small share.
        if (own == LayoutBounds{}) own = {0, 0, smallestExtent, smallestExtent};
        // All zero when no later area has shown panels. The share is then the whole rest, so the
        // last occupied area fills up what remains.
        const LayoutBounds others = getClientBounds([area](const WindowClient& c) { return c.area > area; });
        // The area's share of what is left: its own extent against that of the later areas.
        const auto share = [](float ownExtent, float otherExtent, float restExtent) {
            ownExtent = std::max(ownExtent, 0.0f);
            otherExtent = std::max(otherExtent, 0.0f);
            return otherExtent > 0 ? restExtent * ownExtent / (otherExtent + ownExtent) : restExtent;
        };
        LayoutBounds box = rest;
        switch (area) {
        case 0:
            box.right = rest.left + share(own.right - own.left, others.right - others.left, rest.right - rest.left);
            rest.left = box.right;
            break;
        case 1:
            box.left = rest.right - share(own.right - own.left, others.right - others.left, rest.right - rest.left);
            rest.right = box.left;
            break;
        case 2:
            box.bottom = rest.top + share(own.bottom - own.top, others.bottom - others.top, rest.bottom - rest.top);
            rest.top = box.bottom;
            break;
        case 3:
            box.top = rest.bottom - share(own.bottom - own.top, others.bottom - others.top, rest.bottom - rest.top);
            rest.bottom = box.top;
            break;
        default: break;
        }

        // The panels fill the area side by side along its stacking axis, keeping their sizes'
        // ratio, in the order of their centres (ties in panel-list order).
        const bool vertical = stacksVertically(area);
        const int startEdge = vertical ? EdgeTop : EdgeLeft;
        const int endEdge = vertical ? EdgeBottom : EdgeRight;
        std::stable_sort(clients.begin(), clients.end(), [&](WindowClient* a, WindowClient* b) {
            return edge(*a, startEdge) + edge(*a, endEdge) < edge(*b, startEdge) + edge(*b, endEdge);
        });
        std::vector<float> weights;
        float total = 0;
        for (WindowClient* panel : clients) {
            // Sizes are read before any edge is overwritten below. The lower limit keeps the total
            // above zero for the division. Sizes 0.2 and 0.6 in an area of extent 1 become 0.25
            // and 0.75.
            weights.push_back(std::max(edge(*panel, endEdge) - edge(*panel, startEdge), smallestExtent));
            total += weights.back();
        }
        const float start = vertical ? box.top : box.left;
        const float extent = vertical ? box.bottom - box.top : box.right - box.left;
        float sofar = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            WindowClient& panel = *clients[i];
            panel.left = box.left;
            panel.top = box.top;
            panel.right = box.right;
            panel.bottom = box.bottom;
            // The end of one panel and the start of the next come from the same formula with the
            // same running sum, so they meet on one line, which the separator search relies on.
            edge(panel, startEdge) = start + sofar * extent / total;
            sofar += weights[i];
            edge(panel, endEdge) = start + sofar * extent / total;
        }
    }
}

// The panel must still be hidden: getAreaClients then leaves it out, and only the others are
// squeezed. In an occupied area the panels shrink along the stacking axis; in an empty side area
// everything shown gives way to a new strip. The result is not normalised here.
void PanelLayout::dockClient(WindowClient& panel) {
    const int area = panel.area;
    const std::vector<WindowClient*> clients = getAreaClients(area);
    const bool vertical = stacksVertically(area);
    if (!clients.empty()) {
        const LayoutBounds bounds = getClientBounds([area](const WindowClient& c) { return c.area == area; });
        if (vertical) {
            panel.left = bounds.left;
            panel.right = bounds.right;
        } else {
            panel.top = bounds.top;
            panel.bottom = bounds.bottom;
        }
        const int startEdge = vertical ? EdgeTop : EdgeLeft;
        const int endEdge = vertical ? EdgeBottom : EdgeRight;
        const float g = vertical ? bounds.top : bounds.left;
        const float h = vertical ? bounds.bottom : bounds.right;
        const float areaExtent = std::max(h - g, smallestExtent);
        // The factor by which the present panels shrink: an area of extent 1 and a new panel of
        // 0.25 give 0.75. At zero or below the new panel is as large as the area, and scaling
        // would collapse or flip the others, so they stay as they are.
        const float k =
            (areaExtent - std::max(edge(panel, endEdge) - edge(panel, startEdge), smallestExtent)) / areaExtent;
        if (k <= 0) return;
        // The panels before the new one's centre shrink towards the area's start, the others
        // towards its end, which frees about the new panel's extent where it was stored.
        const float centre = edge(panel, startEdge) + edge(panel, endEdge);
        for (WindowClient* other : clients) {
            // Both sides of the comparison are start plus end, twice the centre. With a factor of
            // 0.75 and a new panel stored at 0.5 to 0.75, a panel at 0 to 0.5 becomes 0 to 0.375
            // and one at 0.5 to 1 becomes 0.625 to 1, freeing 0.25 between them.
            const float anchor = edge(*other, startEdge) + edge(*other, endEdge) < centre ? g : h;
            for (int index : {startEdge, endEdge}) edge(*other, index) = (edge(*other, index) - anchor) * k + anchor;
        }
        return;
    }
    // Only the four side areas cut a strip; a first panel in the centre squeezes nobody.
    if (area < 0 || area > 3) return;
    const float extent = vertical ? std::max(panel.right - panel.left, smallestExtent)
                                  : std::max(panel.bottom - panel.top, smallestExtent);
    // The scale for everything shown. A left panel 0.2 wide gives 0.8 with the anchor at 1, so an
    // edge at 0 moves to 0.2 and one at 1 stays. For the right area the anchor is 0, and an edge
    // at 1 moves to 0.8.
    const float c = 1 - extent;
    if (c <= 0) return;
    // Everything shown moves away from the side the panel docks on.
    const float anchor = (area == 0 || area == 2) ? 1.0f : 0.0f;
    const int squeezed[2] = {vertical ? EdgeLeft : EdgeTop, vertical ? EdgeRight : EdgeBottom};
    for (WindowClient* other : panels_) {
        if (other->isHidden()) continue;
        for (int index : squeezed) edge(*other, index) = (edge(*other, index) - anchor) * c + anchor;
    }
}

namespace {

// Only the rectangles change hands. Each panel keeps its area and its position in the panel list.
void exchangePlaces(WindowClient& a, WindowClient& b) {
    std::swap(a.left, b.left);
    std::swap(a.top, b.top);
    std::swap(a.right, b.right);
    std::swap(a.bottom, b.bottom);
}

} // namespace

void PanelLayout::moveClientFirst(WindowClient& panel) { moveToAreaEnd(panel, false); }

void PanelLayout::moveClientLast(WindowClient& panel) { moveToAreaEnd(panel, true); }

// Both axes are treated alike, so the stacking direction need not be known: across it the panels
// share their edges and do not shift. With panels at 0 to 0.2, 0.2 to 0.5 and 0.5 to 1, sending
// the middle one to the end moves the third to 0.2 to 0.7 and puts the middle one at 0.7 to 1.
void PanelLayout::moveToAreaEnd(WindowClient& panel, bool toEnd) {
    const std::vector<WindowClient*> clients = getAreaClients(panel.area);
    if (clients.size() < 2) return;
    const int area = panel.area;
    // Taken before anything shifts, since the corner the panel goes to is that of the old box.
    const LayoutBounds bounds = getClientBounds([area](const WindowClient& c) { return c.area == area; });
    const float width = panel.right - panel.left;
    const float height = panel.bottom - panel.top;
    // The panels on the side it leaves for close the gap; it keeps its size in the corner.
    const float dx = toEnd ? -width : width;
    const float dy = toEnd ? -height : height;
    for (WindowClient* other : clients) {
        if (other == &panel) continue;
        if (toEnd ? other->right > panel.right : other->left < panel.left) {
            other->left += dx;
            other->right += dx;
        }
        if (toEnd ? other->bottom > panel.bottom : other->top < panel.top) {
            other->top += dy;
            other->bottom += dy;
        }
    }
    panel.left = toEnd ? bounds.right - width : bounds.left;
    panel.top = toEnd ? bounds.bottom - height : bounds.top;
    panel.right = panel.left + width;
    panel.bottom = panel.top + height;
    normalizeLayout();
}

// A hidden panel is not in the sorted list, and the first one has nobody before it; both cases
// leave the layout alone. After the exchange normalizeLayout orders by centre, so the new order
// holds.
void PanelLayout::moveClientUp(WindowClient& panel) {
    const std::vector<WindowClient*> sorted = getSortedAreaClients(panel.area);
    const auto at = std::find(sorted.begin(), sorted.end(), &panel);
    if (at == sorted.end() || at == sorted.begin()) return;
    exchangePlaces(panel, **(at - 1));
    normalizeLayout();
}

void PanelLayout::moveClientDown(WindowClient& panel) {
    const std::vector<WindowClient*> sorted = getSortedAreaClients(panel.area);
    const auto at = std::find(sorted.begin(), sorted.end(), &panel);
    if (at == sorted.end() || at + 1 == sorted.end()) return;
    exchangePlaces(panel, **(at + 1));
    normalizeLayout();
}

// The drag list is emptied first, so a miss leaves no panels from an earlier drag.
bool PanelLayout::hitSeparator(int x, int y) {
    dragClients_.clear();
    const int separator = separatorSize();
    struct Distance {
        WindowClient* panel;
        int distance;
    };
    std::vector<Distance> distances;
    for (WindowClient* panel : panels_) {
        if (panel->isHidden()) {
            // Puts hidden panels behind the shown ones near the pixel.
            distances.push_back({panel, 65536});
            continue;
        }
        const PixelEdges p = pixelEdges(*panel, layoutWidth(), layoutHeight(), separator);
        // Negative inside the panel, positive outside; the larger of the two axes counts. With
        // panel pixels 0 to 246 and the next panel from 250, x = 248 is 1 from the first and 3
        // from the second, both within a separator of 4.
        const int dx = std::max(p.left + 1 - x, x - std::max(p.left, p.right) - 1);
        const int dy = std::max(p.top - y, y - std::max(p.top, p.bottom));
        distances.push_back({panel, std::max(dx, dy)});
    }
    // Stable: at equal distances the earlier panel wins, so a press picks the same panels each time.
    std::stable_sort(distances.begin(), distances.end(),
                     [](const Distance& a, const Distance& b) { return a.distance < b.distance; });
    if (distances.size() < 2 || distances[0].distance > separator || distances[1].distance > separator) return false;
    WindowClient* first = distances[0].panel;
    WindowClient* second = distances[1].panel;
    // Either of the two may be the nearer one, so both orders are tried. The one stored first is
    // the left or upper panel, an order the later drag steps depend on. Two near panels that share
    // no line give no hit.
    for (auto [a, b] : {std::pair{first, second}, std::pair{second, first}}) {
        if (same(a->right, b->left)) {
            dragHorizontal_ = false;
            dragPosition_ = a->right;
        } else if (same(a->bottom, b->top)) {
            dragHorizontal_ = true;
            dragPosition_ = a->bottom;
        } else {
            continue;
        }
        dragClients_ = {a, b};
        return true;
    }
    return false;
}

// Needs the pair that hitSeparator left. From it the walk goes to the start and then to the end of
// the line, extending whichever side is shorter until both sides end together. After a false
// result the list may be partly extended, so it must not be dragged.
bool PanelLayout::collectSeparatorClients() {
    if (dragClients_.size() != 2) return false;
    // Along the separator: the edges where a panel starts and ends.
    const int startEdge = dragHorizontal_ ? EdgeLeft : EdgeTop;
    const int endEdge = dragHorizontal_ ? EdgeRight : EdgeBottom;
    // Across it: q (left or upper side) moves its end edge, p (right or lower side) its start edge.
    const int acrossStart = dragHorizontal_ ? EdgeTop : EdgeLeft;
    const int acrossEnd = dragHorizontal_ ? EdgeBottom : EdgeRight;
    const float position = dragPosition_;

    // The panel on one side that continues the line past the panel's end in the direction.
    const auto neighbour = [&](WindowClient& panel, bool leftSide, bool forward) -> WindowClient* {
        // Panels left of or above the line touch it with their end edge, those on the other side
        // with their start edge.
        const int onSeparator = leftSide ? acrossEnd : acrossStart;
        for (WindowClient* other : panels_) {
            if (other == &panel) continue;
            if (!same(edge(*other, onSeparator), position)) continue;
            if (forward ? same(edge(*other, startEdge), edge(panel, endEdge))
                        : same(edge(*other, endEdge), edge(panel, startEdge)))
                return other;
        }
        return nullptr;
    };

    for (bool forward : {false, true}) {
        WindowClient* q = dragClients_[0];
        WindowClient* p = dragClients_[1];
        for (;;) {
            // Slot 0 is the edge that moves with the separator, slot 1 the opposite edge, which
            // limits the drag. The loop returns here after each added panel, so it gets its
            // indices before the walk can end successfully.
            q->edgeIndex[0] = acrossEnd;
            q->edgeIndex[1] = acrossStart;
            p->edgeIndex[0] = acrossStart;
            p->edgeIndex[1] = acrossEnd;
            const int endIndex = forward ? endEdge : startEdge;
            const float qEnd = edge(*q, endIndex);
            const float pEnd = edge(*p, endIndex);
            bool extendLeft;
            if (same(qEnd, pEnd)) {
                WindowClient* nq = neighbour(*q, true, forward);
                WindowClient* np = neighbour(*p, false, forward);
                // Where both sides end together, the line goes on only if both have a neighbour
                // and at least one of these lies in the same area as its predecessor. One side is
                // then extended, and the next round lets the other catch up.
                if (!nq || !np || (nq->area != q->area && np->area != p->area)) break; // this end is closed
                extendLeft = forward;
            } else {
                // The side that does not reach as far goes on.
                extendLeft = forward ? qEnd < pEnd : qEnd > pEnd;
            }
            // With uneven ends the shorter side must have a neighbour. Without one the separator
            // stops partway along the opposite panel and cannot move as a whole.
            WindowClient* next = neighbour(extendLeft ? *q : *p, extendLeft, forward);
            // A panel met twice (degenerate fractions, as of a hidden panel) would loop for ever.
            if (!next || std::find(dragClients_.begin(), dragClients_.end(), next) != dragClients_.end()) return false;
            dragClients_.push_back(next);
            (extendLeft ? q : p) = next;
        }
    }
    return true;
}

bool PanelLayout::isDragged(const WindowClient& panel) const {
    return std::find(dragClients_.begin(), dragClients_.end(), &panel) != dragClients_.end();
}

const MouseCursor& PanelLayout::resizeCursor() const {
    return dragHorizontal_ ? MouseCursor::sizeNorthSouth : MouseCursor::sizeWestEast;
}

// The displacement counts from the start of the drag, so each call works from the unchanged
// dragPosition_ and not from the last position. With a length of 1000 pixels, a start of 0.5 and a
// move of 100, the target is 0.6.
void PanelLayout::dragSeparator(int dx, int dy) {
    if (dragClients_.size() < 2) return;
    const float length = static_cast<float>(dragHorizontal_ ? layoutHeight() : layoutWidth());
    if (length <= 0) return;
    const float c = static_cast<float>(dragHorizontal_ ? dy : dx) / length;
    const float start = dragPosition_;
    float d = start + c;
    const float e = static_cast<float>(smallestDragSize) / length;
    const bool forward = c >= 0;
    const auto farOf = [](WindowClient& panel) { return edge(panel, panel.edgeIndex[1]); };

    auto& mouse = WindowMouseService::get();
    if (dragClients_.size() == 2 && dragClients_[0]->area == dragClients_[1]->area) {
        // Two panels of one area: short of the smallest size the separator stops; past the far
        // edge the two exchange places.
        const float f = forward ? farOf(*dragClients_[1]) : farOf(*dragClients_[0]);
        if (forward ? d > f - e : d < f + e) {
            mouse.currentCursor = dragHorizontal_ ? &MouseCursor::system32652 : &MouseCursor::system32653;
            mouse.updateWindowCursor();
            if (forward ? d > f : d < f) exchangeClients(forward);
            return;
        }
        // Back in the normal range, the cursor that the branch above may have set has to be
        // replaced.
        mouse.currentCursor = &resizeCursor();
        mouse.updateWindowCursor();
    }
    // Only panels on the side the separator moves towards limit it, and the tightest one decides.
    // A far edge at 0.61 cuts a target of 0.6 down to 0.586.
    for (WindowClient* panel : dragClients_) {
        const float f = farOf(*panel);
        if (!forward && f < start) d = std::max(d, f + e);
        if (forward && f > start) d = std::min(d, f - e);
    }
    float g = d - start;
    // A panel already below the smallest size would push the target behind the start: from 0.5
    // with a far edge at 0.51 and 0.024 to keep, the limit is 0.486.
    if ((g < 0) != (c < 0)) g = 0; // never against the mouse
    if (g == 0) return;
    // All collected edges get the identical value, so they remain one line.
    for (WindowClient* panel : dragClients_) edge(*panel, panel->edgeIndex[0]) = start + g;
    redrawLayout();
}

// The lower or right panel of the pair is the one that travels. Forward it changes places with the
// panel after it, backward with the other panel of the pair. For A, B, C and the line between A
// and B, a forward exchange gives A, C, B and goes on at the line between C and B.
void PanelLayout::exchangeClients(bool forward) {
    WindowClient* p = dragClients_[1];
    WindowClient* q = dragClients_[0];
    const std::vector<WindowClient*> sorted = getSortedAreaClients(p->area);
    const auto at = std::find(sorted.begin(), sorted.end(), p);
    if (at == sorted.end()) return;
    if (forward) {
        if (at + 1 == sorted.end()) return; // the last panel of its area stays
        q = *(at + 1);
    }
    // Must come before the exchange: it undoes the squeezing of this drag, so the panels swap the
    // sizes they had when it started.
    for (WindowClient* panel : dragClients_) edge(*panel, panel->edgeIndex[0]) = dragPosition_;
    exchangePlaces(*q, *p);

    // Go on at the separator that now runs along p's upper (left) edge.
    const int width = layoutWidth();
    const int height = layoutHeight();
    const int separator = separatorSize();
    const PixelEdges moved = pixelEdges(*p, width, height, separator);
    // The panel whose edge gives the new press point: forward the one now before p, backward p
    // itself. The point lies halfway along p, so that the search meets p and its neighbour there.
    const PixelEdges before = pixelEdges(forward ? *q : *p, width, height, separator);
    int x, y;
    if (dragHorizontal_) {
        x = (moved.left + std::max(moved.left, moved.right) + 2) / 2;
        y = forward ? std::max(before.top, before.bottom) : moved.top;
    } else {
        y = (moved.top + std::max(moved.top, moved.bottom)) / 2;
        x = forward ? std::max(before.left, before.right) + 1 : moved.left + 1;
    }
    // The order matters, as the collecting step needs the pair just found. Only a line between
    // exactly two panels of one area lets the drag go on; any other result ends it. When it goes
    // on, the origin moves to the new point, because later displacements are added to the new
    // dragPosition_.
    if (!hitSeparator(x, y) || !collectSeparatorClients() || dragClients_.size() != 2 ||
        dragClients_[0]->area != dragClients_[1]->area)
        dragClients_.clear();
    auto& mouse = WindowMouseService::get();
    if (dragClients_.empty())
        mouse.cancelDrag();
    else
        mouse.setDragOrigin(x, y);
    redrawLayout();
}

// Normalising comes first, so that the shown panels are placed from fractions that already fit
// together.
void PanelLayout::redrawLayout() {
    normalizeLayout();
    // A copy: a panel's paint may add or remove panels.
    for (WindowClient* panel : std::vector<WindowClient*>(panels_)) {
        if (!panel->isHidden()) panel->updatePosition(true);
    }
}

} // namespace Window
