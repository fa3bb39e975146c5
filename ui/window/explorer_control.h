#pragma once
// The media explorer's folder browser: the self-drawn face of a folder listing. It draws the
// listing as details, a list or icons under a header of sortable, resizable columns, scrolls it,
// takes clicks, double clicks and the wheel, and drags selected rows out as file URIs. It lists
// the first time it is laid out visibly. Main thread only.
#include "ui/window/explorer_listing.h"
#include "ui/window/scroll_bar_control.h"

#include <functional>
#include <memory>

namespace Control {

class ExplorerControl : public Window::WindowControlRenderTarget, public ExplorerListing {
public:
    using NavigationHandler = std::function<void(ExplorerControl&)>;

    static constexpr int smallIconSize = 16; // details and list rows

    ExplorerControl(Window::WindowControl& parent, int x, int y, int width, int height);
    ExplorerControl(Window::LayoutFrame& frame, int x, int y, int width, int height);

    // Once: marks the control initialised and browses to "FolderPath".
    void initialize();

    int rowHeight() const;
    int headerHeight() const;
    // The entry at a point of the control, or -1; the column edge at a point of the header, or -1.
    int entryAt(int x, int y) const;
    int columnEdgeAt(int x, int y) const;
    int columnAt(int x, int y) const;
    // The column clicked: sorts by it, again reverses.
    void clickColumn(std::size_t column);

    void procPaint() override;
    void procMove() override;
    void procHover(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procDrag(int x, int y) override;
    void procCaptureEnd() override;
    void procWheel(int x, int y, int delta) override;

    bool initialised = false;
    // Told when a folder's listing has arrived, before the view state is applied to it.
    NavigationHandler navigationHandler;
    std::unique_ptr<ScrollBarControl> scrollBar;

protected:
    void navigated() override;
    void listingChanged() override;

private:
    struct Press {
        enum class Kind { None, Row, ColumnEdge } kind = Kind::None;
        int index = -1;
        int startWidth = 0;
        bool dragging = false;
    };

    void construct();
    void updateScroll();
    int contentHeight() const;
    int iconColumns() const;
    void selectAt(int index);
    void startFileDrag(int x, int y);
    void paintHeader();
    void paintDetails(int top);
    void paintList(int top);
    void paintIcons(int top);
    void paintIcon(const Entry& entry, int x, int y, int size);

    int scrollY_ = 0;
    Press press_;
};

} // namespace Control
