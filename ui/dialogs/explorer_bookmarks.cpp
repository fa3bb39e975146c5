/*
 * Keeps the shared bookmark list in memory and moves it to and from its ini file. Loading resets
 * the list and its changed mark; edits that alter the list set the mark, and saving writes only
 * when it is set. Lookups compare paths exactly as stored, without expanding variables, so callers
 * must pass the same form they added.
 */
#include "ui/dialogs/explorer_bookmarks.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/ini_file.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <utility>

namespace Component {
namespace {

constexpr const char* bookmarkSection = "bookmark";
constexpr const char* logSource = "Component::ExplorerComponent";

bool isBookmarkSection(std::string_view name) { return name.starts_with("bookmark."); }

} // namespace

BookmarkList& BookmarkList::shared() {
    static BookmarkList list;
    return list;
}

std::string BookmarkList::defaultFile() { return System::FileName::expandPath("%AppData%/explorer.ini"); }

void BookmarkList::reset() {
    items_.clear();
    changed_ = false;
}

// Ends at the first number without a section. With bookmark.0, bookmark.1 and bookmark.3 in the
// file, two bookmarks are read and the warning names bookmark.3.
void BookmarkList::load(const std::string& file) {
    reset();
    System::IniFile ini;
    std::vector<std::string> read;
    try {
        ini.loadFile(file);
        for (int n = 0;; ++n) {
            const auto section = ini.getIndexedSection(bookmarkSection, n);
            if (!section.exists()) break;
            // Both values are read before the bookmark is appended, so a section that fails on a
            // key leaves no half-filled entry and is not noted as read.
            Bookmark bookmark;
            bookmark.name = section.getValue("name").text;
            bookmark.path = section.getValue("path").text;
            items_.push_back(std::move(bookmark));
            read.push_back(section.name());
        }
    } catch (...) {
        // Reading ends where it failed; what was read stays.
    }
    for (const auto& [name, section] : ini.sections()) {
        if (!isBookmarkSection(name) || std::find(read.begin(), read.end(), name) != read.end()) continue;
        System::Log::warn(logSource, "bookmark file read up to [%s]: it and later bookmarks were left out. %s", name,
                          file);
        break;
    }
}

// False means either that nothing had to be written or that writing failed. Sections are numbered
// by list position, so gaps left by removed bookmarks close up.
bool BookmarkList::saveIfChanged(const std::string& file) {
    if (!changed_) return false;
    try {
        System::IniFile::Save save(file);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            save.writeSection(System::format("%s.%d", bookmarkSection, static_cast<int>(i)));
            save.writeValue("name", items_[i].name);
            save.writeValue("path", items_[i].path);
        }
        // Closed inside the try block, so that an error at the end counts as a failed write too.
        save.close();
    } catch (...) {
        System::Log::error(logSource, "cannot write the bookmark file; the old one is kept. %s\n%s", file,
                           System::exceptionText());
        return false;
    }
    // Cleared only after a complete write; after a failure the mark stays and a later call tries
    // again.
    changed_ = false;
    return true;
}

// Names are unique after an add: reusing one drops the old entry and puts the new path at the end.
// Paths may repeat under different names.
void BookmarkList::add(std::string name, std::string path) {
    std::erase_if(items_, [&](const Bookmark& bookmark) { return bookmark.name == name; });
    items_.push_back({std::move(name), std::move(path)});
    changed_ = true;
}

// The view must not point into the list, whose strings move or go while entries are erased.
std::size_t BookmarkList::removePath(std::string_view path) {
    const std::size_t removed = std::erase_if(items_, [&](const Bookmark& bookmark) { return bookmark.path == path; });
    if (removed != 0) changed_ = true;
    return removed;
}

bool BookmarkList::sortByName() {
    // Sorts a copy to learn whether the order differs; a list already in order is not marked, so
    // merely showing it causes no write.
    std::vector<Bookmark> sorted = items_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Bookmark& a, const Bookmark& b) { return System::compareNatural(a.name, b.name) < 0; });
    if (sorted == items_) return false;
    items_ = std::move(sorted);
    changed_ = true;
    return true;
}

std::string BookmarkList::findName(std::string_view path) const {
    for (const Bookmark& bookmark : items_)
        if (bookmark.path == path) return bookmark.name;
    return std::string(path);
}

std::optional<std::size_t> BookmarkList::lastIndexOf(std::string_view path) const {
    // Tests before it decrements, so the unsigned index neither wraps on an empty list nor skips
    // position 0.
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i].path == path) return i;
    return std::nullopt;
}

// "/media/clip.v2.mp4" gives "clip.v2". A path that ends in "/" and a last component such as
// ".config" give an empty name.
std::string proposedBookmarkName(std::string_view expandedPath) {
    const auto slash = expandedPath.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? expandedPath : expandedPath.substr(slash + 1);
    const auto dot = last.find_last_of('.');
    if (dot != std::string_view::npos) last = last.substr(0, dot);
    return std::string(last);
}

} // namespace Component
