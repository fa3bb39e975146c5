#pragma once
// What the media explorer's folder browser shows, without the showing: one folder's files listed
// over GIO without blocking (the listing arrives on the main loop), kept current by a file
// monitor while files come and go, sorted, selected, with a back and forward history, and one
// view state (view mode, icon size, sort column and direction, visible columns and their widths)
// carried from folder to folder and, through its owner's settings group, from one run to the
// next. Needs no display. Main thread only.
#include "ui/window/listener_guard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GFileMonitor GFileMonitor;

namespace System {
class Config;
}

namespace Control {

class ExplorerListing {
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

    // A column that can be shown: its id, its header's title (translated when shown) and the
    // width it opens with.
    struct ColumnKind {
        const char* id;
        const char* title;
        int width;
    };

    static constexpr int minimumIconSize = 16;
    static constexpr int maximumIconSize = 256;
    static constexpr int minimumColumnWidth = 16;
    static constexpr int maximumColumnWidth = 4096;

    ExplorerListing();
    // Saves the view state once more and writes the settings group back; never throws.
    virtual ~ExplorerListing();
    ExplorerListing(const ExplorerListing&) = delete;
    ExplorerListing& operator=(const ExplorerListing&) = delete;

    // Binds the eight keys to the settings, in their order, with their defaults. The group must
    // outlive the listing: the destructor saves the view state and writes the group back.
    void addSettings(System::Config& config);

    // Starts listing the folder. An empty, relative, missing, unreadable path or one that is not
    // a folder browses to the desktop instead (the user's desktop folder when it exists, else
    // home). Answers whether the browse that was started is listing.
    bool browseToPath(std::string_view path);
    // The history of our own; false when there is nowhere to go.
    bool browseBack();
    bool browseForward();
    bool browseParent();
    // The view state from the settings, and back.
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
    // The full path of an entry of the current folder.
    std::string entryPath(const Entry& entry) const;

    // Sorts the entries by the current column and direction: folders first, ties by name.
    void sortEntries();
    // The column chosen for sorting: sorts by it, again reverses.
    void sortByColumn(std::size_t column);
    // One step of the view: +1 towards larger icons, -1 back towards details.
    void stepView(int direction);
    // A click on an entry: alone it selects only that entry; `toggle` (ctrl) flips it; `extend`
    // (shift) selects from the last clicked entry to this one, beside the selection with `toggle`.
    void select(int index, bool toggle, bool extend);
    void clearSelection();

    // The whole entries of a folder, read now and sorted by name (the bench and tests use it;
    // the listing itself arrives asynchronously).
    static std::vector<Entry> readFolderNow(const std::string& path);
    static std::string desktopPath();
    static const ColumnKind* findColumnKind(std::string_view id);

    std::vector<std::string> defaultColumns{"name", "size", "modified"};
    Settings settings;
    ViewMode viewMode = ViewMode::Details;
    int iconSize = 48;
    std::string sortColumn;
    int sortDirection = 1;
    std::vector<Column> columns;
    std::vector<Entry> entries;

protected:
    // A navigation's listing arrived: the path, the settings' folder and the entries are new,
    // the view state is not applied yet. The listing may be destroyed in it.
    virtual void navigated() {}
    // The entries or the view state changed by a navigation or a refresh.
    virtual void listingChanged() {}

private:
    enum class Move { New, Back, Forward, Refresh };
    struct Listing;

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

    std::shared_ptr<Listing> listing_;
    GFileMonitor* monitor_ = nullptr;
    bool refreshAgain_ = false;
    std::string currentPath_;
    std::vector<std::string> back_;
    std::vector<std::string> forward_;
    int anchor_ = -1;
    System::Config* config_ = nullptr;
    Window::ListenerGuard guard_;
};

} // namespace Control
