#pragma once
// The media explorers' shared bookmarks and their file "%AppData%/explorer.ini": one section
// "bookmark.N" per bookmark (N from 0 without gaps) with "name" and "path", in list order.
//
// Reading stops at the first absent section, or at a section that lacks a key; what was read
// stays, and the first bookmark section left unread is named in one WARN line, since the user
// otherwise never learns that part of the file is ignored. The file is written back only when the
// list changed during the run, and atomically, so that the entries past such a stop, and the whole
// file on a failed write, survive. Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Component {

struct Bookmark {
    std::string name;
    std::string path; // as the user chose it, path variable unexpanded
    bool operator==(const Bookmark&) const = default;
};

class BookmarkList {
public:
    // The one list of the program.
    static BookmarkList& shared();

    // Empties the list and reads the file; any failure ends the reading silently, keeping what was
    // read. The list then counts as unchanged.
    void load(const std::string& file);
    // Writes the list to the file when it changed since the load; a failure is logged and keeps the
    // old file. Answers whether the file was written.
    bool saveIfChanged(const std::string& file);
    // The expanded "%AppData%/explorer.ini".
    static std::string defaultFile();

    const std::vector<Bookmark>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    bool changed() const { return changed_; }

    // Drops every bookmark of that name, then appends this one at the end.
    void add(std::string name, std::string path);
    // Drops every bookmark whose path equals the path exactly; answers how many went.
    std::size_t removePath(std::string_view path);
    // Sorts by name in natural order (stable); answers whether any bookmark moved.
    bool sortByName();
    // The name of the first bookmark of exactly this path, else the path itself.
    std::string findName(std::string_view path) const;
    // Whether some bookmark has exactly this path; the last such position.
    bool contains(std::string_view path) const { return lastIndexOf(path).has_value(); }
    std::optional<std::size_t> lastIndexOf(std::string_view path) const;
    // Empties the list without counting it as a change (tests, a new load).
    void reset();

private:
    std::vector<Bookmark> items_;
    bool changed_ = false;
};

// The name offered for a new bookmark of an expanded path: its last component without the part
// from that component's last "." on.
std::string proposedBookmarkName(std::string_view expandedPath);

} // namespace Component
