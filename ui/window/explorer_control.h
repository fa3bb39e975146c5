#pragma once
// The media explorer's folder browser: a self-drawn list of one folder's files over GIO. It lists
// a folder without blocking the window (the listing arrives on the main loop), keeps it current
// while files come and go, sorts it, and carries one view state (view mode, icon size, sort
// column and direction, visible columns and their widths) from folder to folder and, through its
// owner's settings group, from one run to the next. Selected rows drag out as file URIs. Main
// thread only.
#include "ui/window/scroll_bar_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GFileMonitor GFileMonitor;

namespace System {
class Config;
}

namespace Control {

class ExplorerControl : public Window::WindowControlRenderTarget {
public:
    // The ini values of "FolderViewMode"; any other reads as details.
    enum class ViewMode { Icons = 1, List = 3, Details = 4 };

    // The view state as the owner's settings group stores it.
    struct Settings {
        std::string folderPath;
        int folderViewMode = 4;
        int folderIconSize = 48;
        std::string sortColumn; // a column id; empty: name order
        int sortDirection = 1; // 1 ascending, -1 descending
        int columnNum = 0; // 0: no column set saved
        std::string columnList; // column ids joined by ","
        std::string columnWidth; // widths in pixels joined by ","
    };

    struct Entry {
        std::string name; // the file's real name (bytes): navigated and dragged
        std::string displayName; // what is shown
        std::string sortKey; // the display name's collation key
        std::string contentType;
        std::string typeText;
        std::string sizeText;
        std::string modifiedText;
        std::int64_t size = 0;
        std::int64_t modified = 0; // seconds since the epoch
        bool folder = false;
        bool selected = false;
    };

    struct Column {
        std::string id; // "name", "size", "type" or "modified"
        int width = 0;
    };

    using NavigationHandler = std::function<void(ExplorerControl&)>;

    static constexpr int minimumIconSize = 16;
    static constexpr int maximumIconSize = 256;
    static constexpr int minimumColumnWidth = 16;
    static constexpr int maximumColumnWidth = 4096;
    static constexpr int smallIconSize = 16; // details and list rows

    ExplorerControl(Window::WindowControl& parent, int x, int y, int width, int height);
    ExplorerControl(Window::LayoutFrame& frame, int x, int y, int width, int height);
    // Saves the view state once more; never throws.
    ~ExplorerControl() override;

    // Binds the eight keys to the settings, in their order, with their defaults. The group must
    // outlive the control: the destructor saves the view state and writes the group back.
    void addSettings(System::Config& config);

    // Once: marks the control initialised and browses to "FolderPath".
    void initialize();
    // Starts listing the folder. An empty, relative, missing, unreadable path or one that is not
    // a folder browses to the desktop instead (the user's desktop folder when it exists, else
    // home). Answers whether the browse that was started is listing.
    bool browseToPath(std::string_view path);
    // The history of our own; false when there is nowhere to go.
    bool browseBack();
    bool browseForward();
    bool browseParent();
    // The view state from the settings onto the view, and back.
    void loadSetting();
    void saveSetting();

    // The folder whose listing is shown (empty before the first arrives).
    const std::string& currentPath() const { return currentPath_; }
    // A listing is on its way.
    bool isListing() const;
    // The full paths of the selected entries, in list order.
    std::vector<std::string> selectedPaths() const;
    // "text/uri-list" of the selected entries.
    std::string selectedUriList() const;

    // Sorts the entries by the current column and direction: folders first, ties by name.
    void sortEntries();
    // One step of the view: +1 towards larger icons, -1 back towards details.
    void stepView(int direction);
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

    // The whole entries of a folder, read now and sorted by name (the bench and tests use it;
    // the control itself lists asynchronously).
    static std::vector<Entry> readFolderNow(const std::string& path);
    static std::string desktopPath();

    bool initialised = false;
    NavigationHandler navigationHandler;
    std::vector<std::string> defaultColumns{"name", "size", "modified"};
    Settings settings;
    ViewMode viewMode = ViewMode::Details;
    int iconSize = 48;
    std::string sortColumn;
    int sortDirection = 1;
    std::vector<Column> columns;
    std::vector<Entry> entries;
    std::unique_ptr<ScrollBarControl> scrollBar;

private:
    enum class Move { New, Back, Forward, Refresh };
    struct Listing;
    struct Press {
        enum class Kind { None, Row, ColumnEdge } kind = Kind::None;
        int index = -1;
        int startWidth = 0;
        bool dragging = false;
    };

    void construct();
    bool startListing(const std::string& path, Move move);
    void onNavigationPending();
    void onNavigationComplete(const std::string& path, Move move, std::vector<Entry> listed);
    void onNavigationFailed();
    void onRefreshed(std::vector<Entry> listed);
    void watch(const std::string& path);
    void unwatch();
    static void monitorChanged(GFileMonitor* monitor, void* file, void* other, int event, void* self);
    void applyColumns(const std::vector<std::string>& ids, const std::vector<int>& widths);
    int defaultWidth(std::string_view id) const;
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

    std::shared_ptr<Listing> listing_;
    GFileMonitor* monitor_ = nullptr;
    bool refreshAgain_ = false;
    std::string currentPath_;
    std::vector<std::string> back_;
    std::vector<std::string> forward_;
    int scrollY_ = 0;
    int anchor_ = -1;
    Press press_;
    System::Config* config_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Control
