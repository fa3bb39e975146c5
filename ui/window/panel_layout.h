#pragma once
// The docking layout of the panels: each panel keeps its rectangle as fractions of the layout
// area, in one of five areas (0 left, 1 right, 2 top, 3 bottom, 4 centre). This keeps the
// fractions consistent (clamping, fitting the areas into what the earlier ones leave), finds and
// drags the separators between panels, and makes room for a panel about to be shown. The window
// service is one; tests lay panels out without a window. Main thread only.
#include "ui/window/window_client.h"

#include <functional>
#include <vector>

namespace Window {

struct MouseCursor;

// A rectangle in fractions of the layout area.
struct LayoutBounds {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const LayoutBounds&) const = default;
};

class PanelLayout : public PanelHost {
public:
    static constexpr float adjacencyTolerance = 0.0001f; // two edges closer than this are one line
    static constexpr float smallestExtent = 0.001f; // used where extents are compared or divided
    static constexpr int smallestDragSize = 24; // pixels a separator drag leaves a panel at least

    // The panels in the order they were built (not owned).
    const std::vector<WindowClient*>& panels() const { return panels_; }
    void addPanel(WindowClient& panel) override { panels_.push_back(&panel); }
    void removePanel(WindowClient& panel) override;
    // Without a window: normalises and re-places the shown panels.
    void updateLayout() override { PanelLayout::redrawLayout(); }

    // The shown panels of the area, in panel-list order.
    std::vector<WindowClient*> getAreaClients(int area) const;
    // The same, ordered by top edge for the side areas (0, 1) and by left edge for the others;
    // panels on the same edge keep their panel-list order.
    std::vector<WindowClient*> getSortedAreaClients(int area) const;
    // The box around the shown panels that satisfy the predicate; all zero when it is empty.
    LayoutBounds getClientBounds(const std::function<bool(const WindowClient&)>& predicate) const;
    // Clamps every panel's fractions, then fits the areas in order into what the earlier ones
    // leave and the panels of each area side by side into their area.
    void normalizeLayout();
    // Makes room for a hidden panel that is about to be shown.
    void dockClient(WindowClient& panel);

    // Moves a shown panel within its area, then normalises: to the area's start (its top-left
    // corner, the others making way), one place back or forward (exchanging places and sizes with
    // the neighbour), or to the area's end.
    void moveClientFirst(WindowClient& panel);
    void moveClientUp(WindowClient& panel);
    void moveClientDown(WindowClient& panel);
    void moveClientLast(WindowClient& panel);

    // Finds the separator at the client pixel between the two nearest panels; fills the drag
    // list with them and sets the orientation and the separator position.
    bool hitSeparator(int x, int y);
    // Follows the hit separator to both ends, adding the panels along it that move with it; false
    // when the separator cannot be dragged.
    bool collectSeparatorClients();
    // Moves the collected separator by the displacement from the start of the drag (pixels).
    void dragSeparator(int dx, int dy);
    void clearDrag() { dragClients_.clear(); }

    const std::vector<WindowClient*>& dragClients() const { return dragClients_; }
    bool isDragged(const WindowClient& panel) const;
    // False: a vertical separator, moved along x; true: a horizontal one, moved along y.
    bool dragHorizontal() const { return dragHorizontal_; }
    float dragPosition() const { return dragPosition_; }

protected:
    // Normalises and re-places every shown panel with forcing after the layout changed during a
    // drag; the window redraws its own parts too.
    virtual void redrawLayout();

private:
    void exchangeClients(bool forward);
    void moveToAreaEnd(WindowClient& panel, bool toEnd);
    const MouseCursor& resizeCursor() const;

    std::vector<WindowClient*> panels_;
    std::vector<WindowClient*> dragClients_;
    bool dragHorizontal_ = false;
    float dragPosition_ = 0;
};

} // namespace Window
