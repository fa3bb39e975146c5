/*
 * Reads a folder through GIO in asynchronous batches and keeps the result as sorted entries
 * together with history, selection, column and view state. A navigation passes from a browse call
 * through startListing and the two Listing callbacks to onNavigationComplete, which swaps in the
 * new rows, calls the navigated and listingChanged hooks and applies the saved settings. A
 * directory monitor feeds refreshes through the same path, but they end in onRefreshed and leave
 * history and settings alone. listing_ holds the one request that still counts. Older requests
 * live on only until GIO has called them back.
 */
#include "ui/window/explorer_listing.h"

#include "foundation/config.h"
#include "platform/text/collator.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>
#include <unordered_map>
#include <utility>

namespace Control {
namespace {
// readEntry can only read what is requested here, so an attribute it starts to use must be added
// to this list too. Both the asynchronous listing and readFolderNow pass it.
constexpr const char* listedAttributes = G_FILE_ATTRIBUTE_STANDARD_NAME
    "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
    "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED;
// One callback handles at most this many files, and the main loop gets to run between batches of a
// large folder.
constexpr int filesPerBatch = 500;
// Must stay in ascending order: stepView takes the first larger step going up and the last smaller
// one going down.
constexpr int iconSteps[] = {32, 48, 96, 256};
// The ids are what the settings store and what sortEntries compares against, and they must not
// contain a comma because ColumnList is split at commas. The number is the width used when neither
// a setting nor a shown column gives one.
constexpr ExplorerListing::ColumnKind columnKinds[] = {
    {"name", "名前", 240},
    {"size", "サイズ", 90},
    {"type", "種類", 150},
    {"modified", "更新日時", 130},
};

// Gives at least one part: an empty text yields one empty part, and "a,,b" yields "a", "" and "b".
// The parts are views into the text, which must stay unchanged while they are used.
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
    // A number too large for int sets the error, and trailing characters leave ptr short of the
    // end, so "90px" fails although 90 was read. A minus sign is accepted, so callers check the
    // range themselves.
    return error == std::errc() && ptr == end && !text.empty();
}

// Remembers the answer for each content type, so a folder with a thousand images of one type asks
// GIO once. The map is shared by all listings and has no lock, which relies on calls coming from
// one thread.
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
    // Rounds up to whole KB: 1024 bytes give 1 KB and 1025 give 2 KB, so a file is not shown
    // smaller than it is.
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
bool readEntry(GFileInfo* info, ExplorerListing::Entry& entry) {
    const char* name = g_file_info_get_name(info);
    if (!name || name[0] == '.') return false;
    // The raw file name is kept beside the display name because paths must be built from the exact
    // name on disk, while the display name may have been converted for showing.
    entry.name = name;
    const char* shown = g_file_info_get_display_name(info);
    entry.displayName = shown ? shown : name;
    // Built once per entry, so that sorting compares ready-made keys instead of collating the
    // names again at each comparison.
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

// Listing a folder needs read permission, and reaching the files in it needs search permission, so
// both are asked for. The folder can still vanish afterwards; the listing then ends in
// onNavigationFailed.
bool usableFolder(const std::string& path) {
    return !path.empty() && g_path_is_absolute(path.c_str()) && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
           ::access(path.c_str(), R_OK | X_OK) == 0;
}

// Removes "." and ".." parts and trailing slashes, so "/a/b/../c/" becomes "/a/c".
// onNavigationComplete compares paths as text and childPath adds its own slash, and both need this
// form. Symbolic links are not resolved.
std::string canonical(const std::string& path) {
    gchar* clean = g_canonicalize_filename(path.c_str(), nullptr);
    std::string text = clean;
    g_free(clean);
    return text;
}

std::string childPath(const std::string& folder, const std::string& name) {
    // The root already ends in a slash; joining it like other folders would give "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}
} // namespace

// One folder listing on its way. The control lets go of it (owner null, cancelled) when a newer
// navigation starts or the control goes; whatever it still delivers is then dropped.
struct ExplorerListing::Listing {
    // Cleared together with cancelling the request. A callback must check dropped() before it uses
    // this pointer, since the control may be gone by then.
    ExplorerListing* owner = nullptr;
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
        // Each asynchronous call carries its own heap-allocated shared_ptr, which keeps the
        // Listing alive even after the control has let go of it. The callback takes it over here
        // and frees it on return, unless it is released to the next call.
        std::unique_ptr<std::shared_ptr<Listing>> holder(static_cast<std::shared_ptr<Listing>*>(data));
        Listing& listing = **holder;
        GError* error = nullptr;
        GFileEnumerator* enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
        if (!enumerator) {
            g_error_free(error);
            if (!listing.dropped()) listing.owner->onNavigationFailed();
            return;
        }
        // Stored before the dropped check, so that the destructor closes and releases the
        // enumerator on the early return as well.
        listing.enumerator = enumerator;
        if (listing.dropped()) return;
        g_file_enumerator_next_files_async(enumerator, filesPerBatch, G_PRIORITY_DEFAULT, listing.cancellable,
                                           nextFiles, holder.release());
    }
};

void ExplorerListing::Listing::nextFiles(GObject* source, GAsyncResult* result, gpointer data) {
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
    // Only an empty batch without an error marks the end; a short one does not. A folder of 1034
    // files may come as 500, 500, 34 and then nothing.
    const bool more = files != nullptr;
    g_list_free_full(files, g_object_unref);
    if (more) {
        g_file_enumerator_next_files_async(listing.enumerator, filesPerBatch, G_PRIORITY_DEFAULT, listing.cancellable,
                                           nextFiles, holder.release());
        return;
    }
    ExplorerListing& owner = *listing.owner;
    const std::shared_ptr<Listing> done = *holder; // the control lets go of it below
    // Let go before the owner is told, so that isListing() is already false and the handlers can
    // start another listing. After the call below the owner may have been destroyed, so nothing
    // here may touch it again.
    owner.listing_.reset();
    if (done->move == Move::Refresh)
        owner.onRefreshed(std::move(done->entries));
    else
        owner.onNavigationComplete(done->path, done->move, std::move(done->entries));
}

// A width of 0 makes applyColumns look the width up, and as no columns are shown yet it comes from
// columnKinds.
ExplorerListing::ExplorerListing() { applyColumns(defaultColumns, std::vector<int>(defaultColumns.size(), 0)); }

// A request still running is detached, not waited for: its callback comes later, finds no owner
// and drops its result. The guard is closed first, so that onNavigationComplete can tell when a
// navigated() handler destroyed the control.
ExplorerListing::~ExplorerListing() {
    guard_.close();
    if (listing_) {
        listing_->owner = nullptr;
        g_cancellable_cancel(listing_->cancellable);
    }
    unwatch();
    try {
        saveSetting();
        if (config_) config_->destroySection();
    } catch (...) {
        // Saving at the end must not take the owner's destruction down with it.
    }
}

const ExplorerListing::ColumnKind* ExplorerListing::findColumnKind(std::string_view id) {
    for (const ColumnKind& kind : columnKinds)
        if (id == kind.id) return &kind;
    return nullptr;
}

// Registers the settings with their defaults: view mode 4 loads as details, and a column count of
// 0 makes loadSetting take the default columns. The config is kept by pointer for the destructor,
// so it must outlive this object.
void ExplorerListing::addSettings(System::Config& config) {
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

// Falls back from the desktop folder to the home folder and then to the root. The home folder is
// not checked here, which is why browseToPath tests the result again.
std::string ExplorerListing::desktopPath() {
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (desktop && usableFolder(desktop)) return canonical(desktop);
    const char* home = g_get_home_dir();
    return home ? canonical(home) : std::string("/");
}

// True means that a listing was started, not that it succeeded. A path that cannot be used leads
// to the desktop instead; false comes back only if that cannot be used either.
bool ExplorerListing::browseToPath(std::string_view path) {
    const std::string wanted(path);
    if (usableFolder(wanted)) return startListing(canonical(wanted), Move::New);
    const std::string desktop = desktopPath();
    return usableFolder(desktop) && startListing(desktop, Move::New);
}

bool ExplorerListing::browseBack() {
    if (back_.empty()) return false;
    const std::string path = back_.back();
    // Taken off before the check, so a folder that has since disappeared leaves the history and
    // the next call tries the one before it. The folder being left joins the other stack only when
    // the listing arrives.
    back_.pop_back();
    return usableFolder(path) && startListing(path, Move::Back);
}

bool ExplorerListing::browseForward() {
    if (forward_.empty()) return false;
    const std::string path = forward_.back();
    forward_.pop_back();
    return usableFolder(path) && startListing(path, Move::Forward);
}

bool ExplorerListing::browseParent() {
    if (currentPath_.empty() || currentPath_ == "/") return false;
    gchar* parent = g_path_get_dirname(currentPath_.c_str());
    const std::string path = parent;
    g_free(parent);
    // Going up counts as a new navigation: the child joins the back history and the forward
    // history is cleared.
    return usableFolder(path) && startListing(path, Move::New);
}

bool ExplorerListing::isListing() const { return listing_ && listing_->owner; }

bool ExplorerListing::startListing(const std::string& path, Move move) {
    if (move != Move::Refresh) {
        // A new navigation reads its folder afresh, so a repeat asked for by the old folder's
        // monitor no longer applies.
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
    // The callback runs even for a cancelled request, and it is what frees the shared_ptr
    // allocated here.
    g_file_enumerate_children_async(folder, listedAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                                    listing_->cancellable, Listing::enumerated, new std::shared_ptr<Listing>(listing_));
    g_object_unref(folder);
    return true;
}

// Before the first folder is shown the view fields still hold their starting values. Saving them
// then would overwrite the loaded settings before loadSetting has read them.
void ExplorerListing::onNavigationPending() {
    if (!currentPath_.empty()) saveSetting();
}

void ExplorerListing::onNavigationComplete(const std::string& path, Move move, std::vector<Entry> listed) {
    // Listing the same folder again leaves the history alone. With A and B behind C, going back
    // pops B and puts C on the forward stack; going forward again puts B behind C once more. Only
    // a new navigation clears the forward stack.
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
    anchor_ = -1;
    watch(path);
    // The navigated() handler may destroy this control. The check is taken beforehand and asked
    // afterwards, before any member is touched again.
    const auto live = guard_.live();
    navigated();
    if (!live()) return;
    loadSetting();
    // loadSetting returns before its own sort when the saved column is unknown, so the new rows
    // are sorted here in any case.
    sortEntries();
    listingChanged();
}

void ExplorerListing::onNavigationFailed() {
    // The folder shown stays; the failed listing is let go.
    listing_.reset();
}

void ExplorerListing::onRefreshed(std::vector<Entry> listed) {
    // The rows are replaced as a whole, so the selection is carried over by file name. A renamed
    // file loses it, and names that are gone drop out.
    std::set<std::string> selected;
    for (const Entry& entry : entries)
        if (entry.selected) selected.insert(entry.name);
    entries = std::move(listed);
    for (Entry& entry : entries) entry.selected = selected.count(entry.name) > 0;
    sortEntries();
    listingChanged();
    // The flag is cleared as it is read, so any number of changes during one refresh cause a
    // single further one.
    if (std::exchange(refreshAgain_, false)) startListing(currentPath_, Move::Refresh);
}

// If no monitor can be created, monitor_ stays null and the folder is shown without following
// changes.
void ExplorerListing::watch(const std::string& path) {
    unwatch();
    GFile* folder = g_file_new_for_path(path.c_str());
    monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (monitor_) g_signal_connect(monitor_, "changed", G_CALLBACK(monitorChanged), this);
}

void ExplorerListing::unwatch() {
    if (!monitor_) return;
    // Disconnected before the reference is dropped, so that a monitor kept alive elsewhere cannot
    // call back with a stale pointer to this object.
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
    monitor_ = nullptr;
}

void ExplorerListing::monitorChanged(GFileMonitor*, void*, void*, int, void* self) {
    auto& control = *static_cast<ExplorerListing*>(self);
    if (control.isListing()) {
        // A navigation lists afresh anyway; a refresh on its way runs once more when it ends.
        if (control.listing_->move == Move::Refresh) control.refreshAgain_ = true;
        return;
    }
    if (!control.currentPath_.empty()) control.startListing(control.currentPath_, Move::Refresh);
}

// Blocks until the folder is read and returns the entries unsorted, without touching the shown
// listing. A folder that cannot be opened gives an empty result.
std::vector<ExplorerListing::Entry> ExplorerListing::readFolderNow(const std::string& path) {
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

void ExplorerListing::sortEntries() {
    const std::string column = sortColumn.empty() ? "name" : sortColumn;
    const int direction = sortDirection < 0 ? -1 : 1;
    const auto compareColumn = [&](const Entry& a, const Entry& b) -> int {
        if (column == "size") return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        if (column == "modified") return a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
        if (column == "type") return a.typeText.compare(b.typeText);
        return a.sortKey.compare(b.sortKey);
    };
    // Folders come first in either direction. Ties fall back to the natural name order, ascending
    // even when the column is descending, and then to the raw name, which is unique in a folder.
    // This gives a fixed order, so equal rows do not trade places on a refresh.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        if (const int c = compareColumn(a, b)) return direction * c < 0;
        if (const int c = a.sortKey.compare(b.sortKey)) return c < 0;
        return a.name < b.name;
    });
    // The anchor is a row index and means a different entry once the rows have moved.
    anchor_ = -1;
}

int ExplorerListing::defaultWidth(std::string_view id) const {
    for (const Column& column : columns)
        if (column.id == id) return column.width;
    const ColumnKind* kind = findColumnKind(id);
    return kind ? kind->width : 100;
}

// The new set is built aside because defaultWidth looks at the columns still shown: a column
// without a saved width keeps its present one, and otherwise gets the one from columnKinds.
// Positive widths are clamped to the allowed range.
void ExplorerListing::applyColumns(const std::vector<std::string>& ids, const std::vector<int>& widths) {
    std::vector<Column> shown;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int width = i < widths.size() && widths[i] > 0
                              ? std::clamp(widths[i], minimumColumnWidth, maximumColumnWidth)
                              : defaultWidth(ids[i]);
        shown.push_back({ids[i], width});
    }
    columns = std::move(shown);
}

// Applies the saved settings to the live view. Values out of range are clamped or replaced by
// defaults, so a damaged setting does not stop the folder from being shown.
void ExplorerListing::loadSetting() {
    // 1. The view.
    viewMode = settings.folderViewMode == 1   ? ViewMode::Icons
               : settings.folderViewMode == 3 ? ViewMode::List
                                              : ViewMode::Details;
    iconSize = std::clamp(settings.folderIconSize, minimumIconSize, maximumIconSize);
    // 2. Sorting; an unknown column ends the load here.
    if (!settings.sortColumn.empty()) {
        // The sort and the columns in use then stay as they were; only the view mode and icon size
        // have been taken over.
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
            // A repeated id counts as unreadable too. So does an empty list, which splits into one
            // empty part that matches no column.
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
}

// Writes the two lists in the same order and with the same number of parts, as loadSetting
// demands. Name at 240 and size at 90 become 2, "name,size" and "240,90".
void ExplorerListing::saveSetting() {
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

std::string ExplorerListing::entryPath(const Entry& entry) const { return childPath(currentPath_, entry.name); }

std::vector<std::string> ExplorerListing::selectedPaths() const {
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        if (entry.selected) paths.push_back(entryPath(entry));
    return paths;
}

// Ends each URI with CR LF, as the text/uri-list format requires. A path that cannot be turned
// into a URI is left out and the others still go.
std::string ExplorerListing::selectedUriList() const {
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

void ExplorerListing::sortByColumn(std::size_t column) {
    if (column >= columns.size()) return;
    const std::string& id = columns[column].id;
    // No sort column means name ascending, so the first click on the name column already reverses
    // it. Any other column starts ascending.
    const std::string current = sortColumn.empty() ? "name" : sortColumn;
    if (id == current) {
        sortDirection = sortDirection < 0 ? 1 : -1;
    } else {
        sortDirection = 1;
    }
    sortColumn = id;
    sortEntries();
}

// Walks one scale from details through list to icons of 32, 48, 96 and 256, and stays put at
// either end. Sizes between steps move to the nearest step in that direction: 60 goes up to 96 and
// down to 48.
void ExplorerListing::stepView(int direction) {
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
}

void ExplorerListing::select(int index, bool toggle, bool extend) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // Extending leaves the anchor in place, so the range can be redrawn from it: with the anchor
    // at 2, choosing 5 selects 2 to 5 and then choosing 0 selects 0 to 2. With toggle, rows
    // outside the range keep their selection. Without a valid anchor the call acts as a plain or
    // toggling selection.
    if (extend && anchor_ >= 0 && anchor_ < static_cast<int>(entries.size())) {
        const int from = std::min(anchor_, index);
        const int to = std::max(anchor_, index);
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            entries[i].selected = (toggle && entries[i].selected) || (i >= from && i <= to);
        return;
    }
    if (toggle) {
        entries[index].selected = !entries[index].selected;
    } else {
        for (Entry& entry : entries) entry.selected = false;
        entries[index].selected = true;
    }
    // Set even when the toggle has just deselected the row, so the next range starts there.
    anchor_ = index;
}

void ExplorerListing::clearSelection() {
    for (Entry& entry : entries) entry.selected = false;
    anchor_ = -1;
}

} // namespace Control
