#include "ui/window/explorer_control.h"

#include "foundation/config.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "platform/text/collator.h"
#include "ui/window/brush_set.h"
#include "ui/window/button_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

namespace Control {
namespace {

constexpr const char* listedAttributes = G_FILE_ATTRIBUTE_STANDARD_NAME
    "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
    "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED;
constexpr int filesPerBatch = 500;
constexpr int iconSteps[] = {32, 48, 96, 256};
constexpr int cellPadding = 4;

struct ColumnKind {
    const char* id;
    const char* title;
    int width;
    bool right; // numbers are right-aligned
};
constexpr ColumnKind columnKinds[] = {
    {"name", "名前", 240, false},
    {"size", "サイズ", 90, true},
    {"type", "種類", 150, false},
    {"modified", "更新日時", 130, false},
};

const ColumnKind* findColumnKind(std::string_view id) {
    for (const ColumnKind& kind : columnKinds)
        if (id == kind.id) return &kind;
    return nullptr;
}

std::vector<std::string_view> splitAtComma(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// A whole base-10 number and nothing else.
bool parseWholeInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && !text.empty();
}

std::string typeDescription(const std::string& contentType) {
    static std::unordered_map<std::string, std::string> known;
    if (const auto found = known.find(contentType); found != known.end()) return found->second;
    gchar* description = g_content_type_get_description(contentType.c_str());
    std::string text = description ? description : contentType;
    g_free(description);
    known.emplace(contentType, text);
    return text;
}

std::string sizeText(std::int64_t size) {
    if (size < 1024) return std::to_string(size) + " B";
    return std::to_string((size + 1023) / 1024) + " KB";
}

// Local time, the same digits on every locale.
std::string modifiedText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!localtime_r(&time, &parts)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min);
    return text;
}

// Dot files are not listed.
bool readEntry(GFileInfo* info, ExplorerControl::Entry& entry) {
    const char* name = g_file_info_get_name(info);
    if (!name || name[0] == '.') return false;
    entry.name = name;
    const char* shown = g_file_info_get_display_name(info);
    entry.displayName = shown ? shown : name;
    entry.sortKey = Platform::Text::naturalSortKey(entry.displayName);
    entry.folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    entry.size = entry.folder ? 0 : g_file_info_get_size(info);
    const char* type = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
    entry.contentType = entry.folder ? "inode/directory" : type ? type : "application/octet-stream";
    entry.typeText = typeDescription(entry.contentType);
    entry.sizeText = entry.folder ? std::string() : sizeText(entry.size);
    entry.modified = static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
    entry.modifiedText = modifiedText(entry.modified);
    return true;
}

bool usableFolder(const std::string& path) {
    return !path.empty() && g_path_is_absolute(path.c_str()) && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
           ::access(path.c_str(), R_OK | X_OK) == 0;
}

std::string canonical(const std::string& path) {
    gchar* clean = g_canonicalize_filename(path.c_str(), nullptr);
    std::string text = clean;
    g_free(clean);
    return text;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

cairo_pattern_t* brushAt(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().brushes()[index] : nullptr;
}

// The pictures of the content types' themed icons, by type and size; none without a display.
cairo_surface_t* themedIcon(const std::string& contentType, int size) {
    static std::map<std::pair<std::string, int>, cairo_surface_t*> pictures;
    const auto key = std::make_pair(contentType, size);
    if (const auto found = pictures.find(key); found != pictures.end()) return found->second;
    cairo_surface_t* picture = nullptr;
    if (gdk_screen_get_default()) {
        GIcon* icon = g_content_type_get_icon(contentType.c_str());
        GtkIconInfo* info =
            icon ? gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, size, GTK_ICON_LOOKUP_FORCE_SIZE)
                 : nullptr;
        if (!info) {
            const char* fallback = contentType == "inode/directory" ? "folder" : "text-x-generic";
            info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), fallback, size, GTK_ICON_LOOKUP_FORCE_SIZE);
        }
        if (info) {
            if (GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, nullptr)) {
                picture = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
                g_object_unref(pixbuf);
            }
            g_object_unref(info);
        }
        if (icon) g_object_unref(icon);
    }
    pictures.emplace(key, picture);
    return picture;
}

} // namespace

// One folder listing on its way. The control lets go of it (owner null, cancelled) when a newer
// navigation starts or the control goes; whatever it still delivers is then dropped.
struct ExplorerControl::Listing {
    ExplorerControl* owner = nullptr;
    std::string path;
    Move move = Move::New;
    GCancellable* cancellable = g_cancellable_new();
    GFileEnumerator* enumerator = nullptr;
    std::vector<Entry> entries;

    ~Listing() {
        if (enumerator) {
            g_file_enumerator_close(enumerator, nullptr, nullptr);
            g_object_unref(enumerator);
        }
        g_object_unref(cancellable);
    }
    bool dropped() const { return !owner || g_cancellable_is_cancelled(cancellable); }

    static void nextFiles(GObject* source, GAsyncResult* result, gpointer data);
    static void enumerated(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Listing>> holder(static_cast<std::shared_ptr<Listing>*>(data));
        Listing& listing = **holder;
        GError* error = nullptr;
        GFileEnumerator* enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
        if (!enumerator) {
            g_error_free(error);
            if (!listing.dropped()) listing.owner->onNavigationFailed();
            return;
        }
        listing.enumerator = enumerator;
        if (listing.dropped()) return;
        g_file_enumerator_next_files_async(enumerator, filesPerBatch, G_PRIORITY_DEFAULT, listing.cancellable,
                                           nextFiles, holder.release());
    }
};

void ExplorerControl::Listing::nextFiles(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Listing>> holder(static_cast<std::shared_ptr<Listing>*>(data));
    Listing& listing = **holder;
    GError* error = nullptr;
    GList* files = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, &error);
    if (error) {
        g_error_free(error);
        g_list_free_full(files, g_object_unref);
        if (!listing.dropped()) listing.owner->onNavigationFailed();
        return;
    }
    if (listing.dropped()) {
        g_list_free_full(files, g_object_unref);
        return;
    }
    for (GList* file = files; file; file = file->next) {
        Entry entry;
        if (readEntry(G_FILE_INFO(file->data), entry)) listing.entries.push_back(std::move(entry));
    }
    const bool more = files != nullptr;
    g_list_free_full(files, g_object_unref);
    if (more) {
        g_file_enumerator_next_files_async(listing.enumerator, filesPerBatch, G_PRIORITY_DEFAULT, listing.cancellable,
                                           nextFiles, holder.release());
        return;
    }
    ExplorerControl& owner = *listing.owner;
    const std::shared_ptr<Listing> done = *holder; // the control lets go of it below
    owner.listing_.reset();
    if (done->move == Move::Refresh)
        owner.onRefreshed(std::move(done->entries));
    else
        owner.onNavigationComplete(done->path, done->move, std::move(done->entries));
}

ExplorerControl::ExplorerControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height) {
    construct();
}

ExplorerControl::ExplorerControl(Window::LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height) {
    construct();
}

void ExplorerControl::construct() {
    // No menu of its own: a right click reaches the owning panel's.
    contextMenuTarget = false;
    wheelTarget = true;
    const int barWidth = Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 16;
    scrollBar = std::make_unique<ScrollBarControl>(*this, -barWidth, 0, barWidth, 0);
    scrollBar->setShown(false);
    scrollBar->changeHandler = [this](ScrollBarControl&, int first) {
        scrollY_ = first;
        updateScroll();
        procPaint();
    };
    applyColumns(defaultColumns, std::vector<int>(defaultColumns.size(), 0));
}

ExplorerControl::~ExplorerControl() {
    *alive_ = false;
    if (listing_) {
        listing_->owner = nullptr;
        g_cancellable_cancel(listing_->cancellable);
    }
    unwatch();
    try {
        saveSetting();
        if (config_) config_->destroySection();
    } catch (...) {
        // Saving at the end must not take the panel's destruction down with it.
    }
    scrollBar.reset();
}

void ExplorerControl::addSettings(System::Config& config) {
    config.addString("FolderPath", settings.folderPath, "");
    config.addInt("FolderViewMode", settings.folderViewMode, 4);
    config.addInt("FolderIconSize", settings.folderIconSize, 48);
    config.addString("SortColumn", settings.sortColumn, "");
    config.addInt("SortDirection", settings.sortDirection, 1);
    config.addInt("ColumnNum", settings.columnNum, 0);
    config.addString("ColumnList", settings.columnList, "");
    config.addString("ColumnWidth", settings.columnWidth, "");
    config_ = &config;
}

void ExplorerControl::initialize() {
    if (initialised) return;
    initialised = true;
    browseToPath(settings.folderPath);
}

std::string ExplorerControl::desktopPath() {
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (desktop && usableFolder(desktop)) return canonical(desktop);
    const char* home = g_get_home_dir();
    return home ? canonical(home) : std::string("/");
}

bool ExplorerControl::browseToPath(std::string_view path) {
    const std::string wanted(path);
    if (usableFolder(wanted)) return startListing(canonical(wanted), Move::New);
    const std::string desktop = desktopPath();
    return usableFolder(desktop) && startListing(desktop, Move::New);
}

bool ExplorerControl::browseBack() {
    if (back_.empty()) return false;
    const std::string path = back_.back();
    back_.pop_back();
    return usableFolder(path) && startListing(path, Move::Back);
}

bool ExplorerControl::browseForward() {
    if (forward_.empty()) return false;
    const std::string path = forward_.back();
    forward_.pop_back();
    return usableFolder(path) && startListing(path, Move::Forward);
}

bool ExplorerControl::browseParent() {
    if (currentPath_.empty() || currentPath_ == "/") return false;
    gchar* parent = g_path_get_dirname(currentPath_.c_str());
    const std::string path = parent;
    g_free(parent);
    return usableFolder(path) && startListing(path, Move::New);
}

bool ExplorerControl::isListing() const { return listing_ && listing_->owner; }

bool ExplorerControl::startListing(const std::string& path, Move move) {
    if (move != Move::Refresh) {
        refreshAgain_ = false;
        onNavigationPending();
    }
    if (listing_) {
        // A newer navigation wins: the older listing is cancelled and what it still brings dropped.
        listing_->owner = nullptr;
        g_cancellable_cancel(listing_->cancellable);
    }
    listing_ = std::make_shared<Listing>();
    listing_->owner = this;
    listing_->path = path;
    listing_->move = move;
    GFile* folder = g_file_new_for_path(path.c_str());
    g_file_enumerate_children_async(folder, listedAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                                    listing_->cancellable, Listing::enumerated, new std::shared_ptr<Listing>(listing_));
    g_object_unref(folder);
    return true;
}

void ExplorerControl::onNavigationPending() {
    if (!currentPath_.empty()) saveSetting();
}

void ExplorerControl::onNavigationComplete(const std::string& path, Move move, std::vector<Entry> listed) {
    if (!currentPath_.empty() && currentPath_ != path) {
        if (move == Move::Back) {
            forward_.push_back(currentPath_);
        } else {
            back_.push_back(currentPath_);
            if (move == Move::New) forward_.clear();
        }
    }
    currentPath_ = path;
    settings.folderPath = path;
    entries = std::move(listed);
    scrollY_ = 0;
    anchor_ = -1;
    watch(path);
    if (navigationHandler) {
        const std::weak_ptr<bool> alive = alive_;
        const NavigationHandler handler = navigationHandler;
        handler(*this);
        if (alive.expired()) return;
    }
    loadSetting();
    sortEntries();
    updateScroll();
    procPaint();
}

void ExplorerControl::onNavigationFailed() {
    // The folder shown stays; the failed listing is let go.
    listing_.reset();
}

void ExplorerControl::onRefreshed(std::vector<Entry> listed) {
    std::set<std::string> selected;
    for (const Entry& entry : entries)
        if (entry.selected) selected.insert(entry.name);
    entries = std::move(listed);
    for (Entry& entry : entries) entry.selected = selected.count(entry.name) > 0;
    anchor_ = -1;
    sortEntries();
    updateScroll();
    procPaint();
    if (std::exchange(refreshAgain_, false)) startListing(currentPath_, Move::Refresh);
}

void ExplorerControl::watch(const std::string& path) {
    unwatch();
    GFile* folder = g_file_new_for_path(path.c_str());
    monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (monitor_) g_signal_connect(monitor_, "changed", G_CALLBACK(monitorChanged), this);
}

void ExplorerControl::unwatch() {
    if (!monitor_) return;
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
    monitor_ = nullptr;
}

void ExplorerControl::monitorChanged(GFileMonitor*, void*, void*, int, void* self) {
    auto& control = *static_cast<ExplorerControl*>(self);
    if (control.isListing()) {
        // A navigation lists afresh anyway; a refresh on its way runs once more when it ends.
        if (control.listing_->move == Move::Refresh) control.refreshAgain_ = true;
        return;
    }
    if (!control.currentPath_.empty()) control.startListing(control.currentPath_, Move::Refresh);
}

std::vector<ExplorerControl::Entry> ExplorerControl::readFolderNow(const std::string& path) {
    std::vector<Entry> listed;
    GFile* folder = g_file_new_for_path(path.c_str());
    GFileEnumerator* enumerator =
        g_file_enumerate_children(folder, listedAttributes, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(folder);
    if (!enumerator) return listed;
    while (GFileInfo* info = g_file_enumerator_next_file(enumerator, nullptr, nullptr)) {
        Entry entry;
        if (readEntry(info, entry)) listed.push_back(std::move(entry));
        g_object_unref(info);
    }
    g_file_enumerator_close(enumerator, nullptr, nullptr);
    g_object_unref(enumerator);
    return listed;
}

void ExplorerControl::sortEntries() {
    const std::string column = sortColumn.empty() ? "name" : sortColumn;
    const int direction = sortDirection < 0 ? -1 : 1;
    const auto compareColumn = [&](const Entry& a, const Entry& b) -> int {
        if (column == "size") return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        if (column == "modified") return a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
        if (column == "type") return a.typeText.compare(b.typeText);
        return a.sortKey.compare(b.sortKey);
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        if (const int c = compareColumn(a, b)) return direction * c < 0;
        if (const int c = a.sortKey.compare(b.sortKey)) return c < 0;
        return a.name < b.name;
    });
    anchor_ = -1;
}

int ExplorerControl::defaultWidth(std::string_view id) const {
    for (const Column& column : columns)
        if (column.id == id) return column.width;
    const ColumnKind* kind = findColumnKind(id);
    return kind ? kind->width : 100;
}

void ExplorerControl::applyColumns(const std::vector<std::string>& ids, const std::vector<int>& widths) {
    std::vector<Column> shown;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int width = i < widths.size() && widths[i] > 0
                              ? std::clamp(widths[i], minimumColumnWidth, maximumColumnWidth)
                              : defaultWidth(ids[i]);
        shown.push_back({ids[i], width});
    }
    columns = std::move(shown);
}

void ExplorerControl::loadSetting() {
    // 1. The view.
    viewMode = settings.folderViewMode == 1   ? ViewMode::Icons
               : settings.folderViewMode == 3 ? ViewMode::List
                                              : ViewMode::Details;
    iconSize = std::clamp(settings.folderIconSize, minimumIconSize, maximumIconSize);
    // 2. Sorting; an unknown column ends the load here.
    if (!settings.sortColumn.empty()) {
        if (!findColumnKind(settings.sortColumn)) return;
        sortColumn = settings.sortColumn;
        sortDirection = settings.sortDirection < 0 ? -1 : 1;
    } else {
        sortColumn.clear();
        sortDirection = 1;
    }
    sortEntries();
    // 3. The saved columns; any part that does not read drops them.
    std::vector<std::string> ids;
    std::vector<int> widths;
    if (settings.columnNum != 0) {
        for (const std::string_view part : splitAtComma(settings.columnList)) {
            if (!findColumnKind(part) || std::find(ids.begin(), ids.end(), part) != ids.end()) {
                settings.columnNum = 0;
                break;
            }
            ids.emplace_back(part);
        }
        for (const std::string_view part : splitAtComma(settings.columnWidth)) {
            int width = 0;
            if (!parseWholeInt(part, width) || width < 0) {
                settings.columnNum = 0;
                break;
            }
            widths.push_back(width);
        }
    }
    // 4. No usable set: the owner's default columns at their own widths.
    if (settings.columnNum == 0 || settings.columnNum != static_cast<int>(ids.size()) ||
        settings.columnNum != static_cast<int>(widths.size())) {
        ids = defaultColumns;
        widths.assign(ids.size(), 0);
        settings.columnNum = static_cast<int>(ids.size());
    }
    // 5. Widths (0 keeps the column's own), then the columns in that order.
    applyColumns(ids, widths);
    updateScroll();
}

void ExplorerControl::saveSetting() {
    settings.folderViewMode = static_cast<int>(viewMode);
    settings.folderIconSize = iconSize;
    settings.sortColumn = sortColumn;
    settings.sortDirection = sortDirection < 0 ? -1 : 1;
    settings.columnNum = static_cast<int>(columns.size());
    settings.columnList.clear();
    settings.columnWidth.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            settings.columnList += ',';
            settings.columnWidth += ',';
        }
        settings.columnList += columns[i].id;
        settings.columnWidth += std::to_string(columns[i].width);
    }
}

std::vector<std::string> ExplorerControl::selectedPaths() const {
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        if (entry.selected) paths.push_back(childPath(currentPath_, entry.name));
    return paths;
}

std::string ExplorerControl::selectedUriList() const {
    std::string list;
    for (const std::string& path : selectedPaths()) {
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) continue;
        list += uri;
        list += "\r\n";
        g_free(uri);
    }
    return list;
}

// --- geometry ---------------------------------------------------------------------------------

int ExplorerControl::rowHeight() const {
    Resource::TextFormat& format = controlTextFormat(0);
    return std::max(smallIconSize, static_cast<int>(std::ceil(format.getHeight()))) + 4;
}

int ExplorerControl::headerHeight() const { return viewMode == ViewMode::Details ? rowHeight() + 2 : 0; }

int ExplorerControl::iconColumns() const {
    const int cell = iconSize + 2 * cellPadding + 16;
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    return std::max(1, width / cell);
}

int ExplorerControl::contentHeight() const {
    const int count = static_cast<int>(entries.size());
    if (viewMode != ViewMode::Icons) return count * rowHeight();
    const int perRow = iconColumns();
    return (count + perRow - 1) / perRow * (iconSize + 2 * cellPadding + rowHeight());
}

void ExplorerControl::updateScroll() {
    const int view = std::max(controlRect.height - headerHeight(), 0);
    const int content = contentHeight();
    scrollY_ = std::clamp(scrollY_, 0, std::max(content - view, 0));
    const bool shown = content > view && view > 0;
    if (shown != scrollBar->visible) {
        scrollBar->setShown(shown);
    }
    scrollBar->placement = {-scrollBar->placement.width, headerHeight(), scrollBar->placement.width, 0};
    scrollBar->updatePosition();
    scrollBar->procMove();
    scrollBar->minimum = 0;
    scrollBar->maximum = content;
    scrollBar->step = 3 * (viewMode == ViewMode::Icons ? iconSize + 2 * cellPadding + rowHeight() : rowHeight());
    scrollBar->setPosition(scrollY_, scrollY_ + view);
}

int ExplorerControl::entryAt(int x, int y) const {
    const int top = headerHeight();
    if (y < top || x < 0 || x >= controlRect.width || y >= controlRect.height) return -1;
    const int inView = y - top + scrollY_;
    int index = -1;
    if (viewMode == ViewMode::Icons) {
        const int cellWidth = iconSize + 2 * cellPadding + 16;
        const int cellHeight = iconSize + 2 * cellPadding + rowHeight();
        const int column = x / cellWidth;
        if (column >= iconColumns()) return -1;
        index = inView / cellHeight * iconColumns() + column;
    } else {
        index = inView / rowHeight();
    }
    return index >= 0 && index < static_cast<int>(entries.size()) ? index : -1;
}

int ExplorerControl::columnEdgeAt(int x, int y) const {
    if (viewMode != ViewMode::Details || y < 0 || y >= headerHeight()) return -1;
    int right = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        right += columns[i].width;
        if (std::abs(x - right) <= 3) return static_cast<int>(i);
    }
    return -1;
}

int ExplorerControl::columnAt(int x, int y) const {
    if (viewMode != ViewMode::Details || y < 0 || y >= headerHeight()) return -1;
    int left = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (x >= left && x < left + columns[i].width) return static_cast<int>(i);
        left += columns[i].width;
    }
    return -1;
}

void ExplorerControl::clickColumn(std::size_t column) {
    if (column >= columns.size()) return;
    const std::string& id = columns[column].id;
    const std::string current = sortColumn.empty() ? "name" : sortColumn;
    if (id == current) {
        sortDirection = sortDirection < 0 ? 1 : -1;
    } else {
        sortDirection = 1;
    }
    sortColumn = id;
    sortEntries();
    procPaint();
}

void ExplorerControl::stepView(int direction) {
    if (direction > 0) {
        if (viewMode == ViewMode::Details) {
            viewMode = ViewMode::List;
        } else if (viewMode == ViewMode::List) {
            viewMode = ViewMode::Icons;
            iconSize = iconSteps[0];
        } else {
            for (const int size : iconSteps)
                if (size > iconSize) {
                    iconSize = size;
                    break;
                }
        }
    } else if (direction < 0) {
        if (viewMode == ViewMode::List) {
            viewMode = ViewMode::Details;
        } else if (viewMode == ViewMode::Icons) {
            if (iconSize <= iconSteps[0]) {
                viewMode = ViewMode::List;
            } else {
                int smaller = iconSteps[0];
                for (const int size : iconSteps)
                    if (size < iconSize) smaller = size;
                iconSize = smaller;
            }
        }
    }
    updateScroll();
    procPaint();
}

// --- input ------------------------------------------------------------------------------------

void ExplorerControl::procMove() {
    // Hidden or empty: nothing is drawn or hit, and the folder and its list stay.
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0) return;
    initialize();
    updateScroll();
}

void ExplorerControl::procHover(int x, int y) {
    if (!service) return;
    service->currentCursor = columnEdgeAt(x, y) >= 0 ? &Window::MouseCursor::sizeWestEast : &Window::MouseCursor::arrow;
}

void ExplorerControl::selectAt(int index) {
    const bool ctrl = service && service->platform().isKeyDown(Key::control);
    const bool shift = service && service->platform().isKeyDown(Key::shift);
    if (shift && anchor_ >= 0 && anchor_ < static_cast<int>(entries.size())) {
        const int from = std::min(anchor_, index);
        const int to = std::max(anchor_, index);
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            entries[i].selected = (ctrl && entries[i].selected) || (i >= from && i <= to);
        return;
    }
    if (ctrl) {
        entries[index].selected = !entries[index].selected;
    } else {
        for (Entry& entry : entries) entry.selected = false;
        entries[index].selected = true;
    }
    anchor_ = index;
}

void ExplorerControl::procLeftDown(int x, int y) {
    press_ = {};
    if (const int edge = columnEdgeAt(x, y); edge >= 0) {
        press_ = {Press::Kind::ColumnEdge, edge, columns[edge].width, false};
        if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeWestEast);
        return;
    }
    if (const int column = columnAt(x, y); column >= 0) {
        // Like a button: the click acts on the press.
        clickColumn(static_cast<std::size_t>(column));
        return;
    }
    const int index = entryAt(x, y);
    if (index < 0) {
        for (Entry& entry : entries) entry.selected = false;
        anchor_ = -1;
        procPaint();
        return;
    }
    if (service && service->isDoubleClick() && entries[index].folder) {
        browseToPath(childPath(currentPath_, entries[index].name));
        return;
    }
    const bool modifier =
        service && (service->platform().isKeyDown(Key::control) || service->platform().isKeyDown(Key::shift));
    // A press on a selected row may start a drag of the whole selection; the click alone selects
    // only that row when the button comes up.
    if (!entries[index].selected || modifier) selectAt(index);
    press_ = {Press::Kind::Row, index, 0, false};
    pressed = true;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::arrow);
    procPaint();
}

void ExplorerControl::procDrag(int dx, int dy) {
    if (press_.kind == Press::Kind::ColumnEdge) {
        columns[press_.index].width = std::clamp(press_.startWidth + dx, minimumColumnWidth, maximumColumnWidth);
        procPaint();
        return;
    }
    if (press_.kind != Press::Kind::Row || press_.dragging || !service) return;
    if (std::abs(dx) <= service->metrics.dragWidth && std::abs(dy) <= service->metrics.dragHeight) return;
    press_.dragging = true;
    startFileDrag(dx, dy);
}

void ExplorerControl::procLeftUp(int, int) {
    const Press press = std::exchange(press_, {});
    pressed = false;
    if (press.kind == Press::Kind::Row && !press.dragging && press.index < static_cast<int>(entries.size())) {
        const bool modifier =
            service && (service->platform().isKeyDown(Key::control) || service->platform().isKeyDown(Key::shift));
        if (!modifier) selectAt(press.index);
        procPaint();
    }
}

void ExplorerControl::procCaptureEnd() {
    // Also when GTK's drag took the pointer: that ends the row drag.
    press_ = {};
    pressed = false;
}

void ExplorerControl::procWheel(int x, int y, int delta) {
    if (service && service->platform().isKeyDown(Key::control)) {
        stepView(delta > 0 ? 1 : -1);
        return;
    }
    if (scrollBar->visible) scrollBar->procWheel(x, y, delta);
}

namespace {

struct DragData {
    std::string uris;
    gulong getHandler = 0;
    gulong endHandler = 0;
};

void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    const auto& drag = *static_cast<DragData*>(data);
    gchar** uris = g_uri_list_extract_uris(drag.uris.c_str());
    gtk_selection_data_set_uris(selection, uris);
    g_strfreev(uris);
}

void dragEnd(GtkWidget* widget, GdkDragContext*, gpointer data) {
    auto* drag = static_cast<DragData*>(data);
    g_signal_handler_disconnect(widget, drag->getHandler);
    g_signal_handler_disconnect(widget, drag->endHandler);
    delete drag;
}

} // namespace

void ExplorerControl::startFileDrag(int dx, int dy) {
    const std::string uris = selectedUriList();
    if (uris.empty() || !Window::WindowService::exists()) return;
    GtkWidget* area = Window::WindowService::get().drawingArea();
    if (!area) return;
    auto* drag = new DragData{uris};
    drag->getHandler = g_signal_connect(area, "drag-data-get", G_CALLBACK(dragDataGet), drag);
    drag->endHandler = g_signal_connect(area, "drag-end", G_CALLBACK(dragEnd), drag);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    const int x = service ? service->lastMoveX() : controlRect.x + dx;
    const int y = service ? service->lastMoveY() : controlRect.y + dy;
    GdkDragContext* context = gtk_drag_begin_with_coordinates(area, targets, GDK_ACTION_COPY, 1, nullptr, x, y);
    gtk_target_list_unref(targets);
    if (!context) dragEnd(area, nullptr, drag);
}

// --- painting ---------------------------------------------------------------------------------

void ExplorerControl::paintIcon(const Entry& entry, int x, int y, int size) {
    cairo_t* cr = context();
    if (cairo_surface_t* picture = themedIcon(entry.contentType, size)) {
        const int width = cairo_image_surface_get_width(picture);
        const int height = cairo_image_surface_get_height(picture);
        cairo_save(cr);
        cairo_translate(cr, originX_ + x, originY_ + y);
        if (width > 0 && height > 0 && (width != size || height != size))
            cairo_scale(cr, static_cast<double>(size) / width, static_cast<double>(size) / height);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }
    // Without a theme: a folder's tab or a sheet.
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    if (!ink) return;
    cairo_save(cr);
    cairo_set_source(cr, ink);
    cairo_set_line_width(cr, 1);
    if (entry.folder) {
        cairo_rectangle(cr, originX_ + x + 1.5, originY_ + y + size * 0.25 + 0.5, size - 3, size * 0.6);
    } else {
        cairo_rectangle(cr, originX_ + x + size * 0.2 + 0.5, originY_ + y + 1.5, size * 0.6, size - 3);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

// One layout for every cell of a paint: only its text, width and alignment change.
class CellText {
public:
    explicit CellText(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
        pango_layout_set_font_description(layout_, uiFont());
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
    }
    ~CellText() { g_object_unref(layout_); }
    CellText(const CellText&) = delete;
    CellText& operator=(const CellText&) = delete;

    void draw(const std::string& text, double x, double y, int width, int height, PangoAlignment align) {
        if (width <= 0 || text.empty()) return;
        pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
        pango_layout_set_width(layout_, width * PANGO_SCALE);
        pango_layout_set_alignment(layout_, align);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout_, nullptr, &logical);
        cairo_move_to(cr_, x, y + (height - logical.height) / 2);
        pango_cairo_show_layout(cr_, layout_);
    }

private:
    cairo_t* cr_;
    PangoLayout* layout_;
};

} // namespace

void ExplorerControl::paintHeader() {
    cairo_t* cr = context();
    const int width = controlRect.width;
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    fillRectangle(0, 0, width, headerHeight(), brushAt(Window::BrushSet::buttonBody));
    const std::string sorted = sortColumn.empty() ? "name" : sortColumn;
    int left = 0;
    for (const Column& column : columns) {
        const ColumnKind* kind = findColumnKind(column.id);
        const std::string title = kind ? Translate::translate(Translate::Table::Dialog, kind->title) : column.id;
        cairo_set_source(cr, ink);
        cell.draw(title, originX_ + left + cellPadding, originY_, column.width - 16, headerHeight(), PANGO_ALIGN_LEFT);
        if (column.id == sorted) {
            const double cx = originX_ + left + column.width - 9;
            const double cy = originY_ + headerHeight() / 2.0;
            const double d = sortDirection < 0 ? 3 : -3;
            cairo_move_to(cr, cx - 4, cy - d / 2);
            cairo_line_to(cr, cx + 4, cy - d / 2);
            cairo_line_to(cr, cx, cy + d / 2 + (d > 0 ? 1 : -1));
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        left += column.width;
        fillRectangle(left - 1, 2, left, headerHeight() - 2, brushAt(Window::BrushSet::windowSeparator));
    }
}

void ExplorerControl::paintDetails(int top) {
    cairo_t* cr = context();
    const int h = rowHeight();
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    // The rows in view.
    const int first = scrollY_ / h;
    for (int i = first; i < static_cast<int>(entries.size()); ++i) {
        const int y = top + i * h - scrollY_;
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected) fillRectangle(0, y, width, y + h, brushAt(Window::BrushSet::buttonBodySelect));
        int x = 0;
        for (const Column& column : columns) {
            cairo_set_source(cr, ink);
            const int inner = column.width - 2 * cellPadding;
            if (column.id == "name") {
                paintIcon(entry, x + cellPadding, y + (h - smallIconSize) / 2, smallIconSize);
                cairo_set_source(cr, ink);
                cell.draw(entry.displayName, originX_ + x + cellPadding + smallIconSize + 4, originY_ + y,
                          inner - smallIconSize - 4, h, PANGO_ALIGN_LEFT);
            } else if (column.id == "size") {
                cell.draw(entry.sizeText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_RIGHT);
            } else if (column.id == "type") {
                cell.draw(entry.typeText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_LEFT);
            } else {
                cell.draw(entry.modifiedText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_LEFT);
            }
            x += column.width;
        }
    }
}

void ExplorerControl::paintList(int top) {
    cairo_t* cr = context();
    const int h = rowHeight();
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    for (int i = scrollY_ / h; i < static_cast<int>(entries.size()); ++i) {
        const int y = top + i * h - scrollY_;
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected) fillRectangle(0, y, width, y + h, brushAt(Window::BrushSet::buttonBodySelect));
        paintIcon(entry, cellPadding, y + (h - smallIconSize) / 2, smallIconSize);
        cairo_set_source(cr, ink);
        cell.draw(entry.displayName, originX_ + 2 * cellPadding + smallIconSize, originY_ + y,
                  width - 3 * cellPadding - smallIconSize, h, PANGO_ALIGN_LEFT);
    }
}

void ExplorerControl::paintIcons(int top) {
    cairo_t* cr = context();
    const int cellWidth = iconSize + 2 * cellPadding + 16;
    const int cellHeight = iconSize + 2 * cellPadding + rowHeight();
    const int perRow = iconColumns();
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    for (int i = scrollY_ / cellHeight * perRow; i < static_cast<int>(entries.size()); ++i) {
        const int x = i % perRow * cellWidth;
        const int y = top + i / perRow * cellHeight - scrollY_;
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected)
            fillRectangle(x, y, x + cellWidth, y + cellHeight, brushAt(Window::BrushSet::buttonBodySelect));
        paintIcon(entry, x + (cellWidth - iconSize) / 2, y + cellPadding, iconSize);
        cairo_set_source(cr, ink);
        cell.draw(entry.displayName, originX_ + x + 2, originY_ + y + cellPadding + iconSize, cellWidth - 4,
                  rowHeight(), PANGO_ALIGN_CENTER);
    }
}

void ExplorerControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    if (!context()) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushAt(Window::BrushSet::background));
    if (viewMode == ViewMode::Details) paintHeader();
    {
        // The rows stay below the header.
        Media::DrawAreaScope rows;
        beginDrawArea(rows, 0, headerHeight(), controlRect.width, controlRect.height, false);
        const int top = 0;
        if (viewMode == ViewMode::Icons)
            paintIcons(top);
        else if (viewMode == ViewMode::List)
            paintList(top);
        else
            paintDetails(top);
    }
    if (scrollBar->visible) scrollBar->procPaint();
}

} // namespace Control
