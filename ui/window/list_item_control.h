#pragma once
// A scrolling list of rows, each a widget of its own. The scroll bar shows only while the rows do
// not fit; the wheel, the bar and a right-button drag scroll. Rows outside the view have empty
// visible rectangles, so they are neither hit nor painted. Main thread only.
#include "ui/window/scroll_bar_control.h"

#include <memory>
#include <vector>

namespace Control {

class ListItemControl;

// The row interface; concrete rows derive from a widget class and from this.
class ListItemBase {
public:
    virtual ~ListItemBase() = default;
    virtual int getOrder() const { return 0; }
    virtual void setOrder(int) {}
    virtual bool movable() const { return false; }
    // Only between two movable rows: exchanges their order values and re-sorts the list.
    void swap(ListItemBase& other);

    ListItemControl* owner = nullptr;
    Window::WindowControl* widget = nullptr;
};

class ListItemControl : public Window::WindowControlRenderTarget {
public:
    // At x 0 and y, over the parent's full width and down to its bottom.
    ListItemControl(Window::LayoutFrame& frame, int y);
    ~ListItemControl() override;

    void procPaint() override;
    void procMove() override;
    void procRightDown(int x, int y) override;
    void procDrag(int x, int y) override;
    void procWheel(int x, int y, int delta) override;

    // The frame the rows' widgets are made in; its vertical offset is the scroll position.
    Window::LayoutFrame& rowFrame() { return inner_; }
    // Appends a row whose widget is in rowFrame().
    ListItemBase& addItem(std::unique_ptr<ListItemBase> row);
    // Stacks the rows in list order, as wide as the list less the bar when it shows.
    void updateLayout();
    void setScroll(int first);
    int getItemIndex(const ListItemBase& row) const;
    void sortByOrder();
    // setScroll at the bar's first, then both frames lay out again.
    void relayout();

    int contentHeight = 0;
    int dragOrigin = 0;
    std::vector<std::unique_ptr<ListItemBase>> rows;
    std::unique_ptr<ScrollBarControl> scrollBar;

private:
    int barWidth() const;
    Window::LayoutFrame outer_;
    Window::LayoutFrame inner_;
};

} // namespace Control
