#pragma once
// Ini documents: named sections of key=value lines in UTF-8, the one text document format of the
// program (main ini, conf documents, language, project and alias files, histories...).
//
// Text format, read and written alike: lines end with CR LF (a bare LF is read too; CRs at a line's
// end are dropped, a CR inside a line stays); a line whose first byte is ";" is a comment; "[name]"
// opens a section; "key=value" is split at the first "="; nothing is trimmed. Values are kept as
// text and converted on demand by typed accessors whose errors name the file, line, section and key.
//
// Sections and keys keep the order in which they were first added, so a saved document reads
// like the file it came from. Values have stable addresses for the life of the document (until
// clear()); hold them by reference.
#include "foundation/color.h"
#include "foundation/file.h"

#include <bit>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace System {

class IniFile {
public:
    class VALUE;
    class SectionRef;
    class Save;

    // A table that keeps insertion order; entries never move while the table lives. Entries live
    // in blocks that double in size (so a section of a dozen keys is one allocation), and small
    // tables are searched in order: a project file holds hundreds of thousands of small sections,
    // for which a hash index per section cost more than the keys themselves.
    template <typename T>
    class OrderedTable {
    public:
        using Entry = std::pair<const std::string, T>;
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);

        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = const Entry&;

            const_iterator() = default;
            const_iterator(const OrderedTable* table, std::size_t position) : table_(table), position_(position) {}
            reference operator*() const { return table_->at(position_); }
            pointer operator->() const { return &table_->at(position_); }
            const_iterator& operator++() {
                ++position_;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator old = *this;
                ++position_;
                return old;
            }
            bool operator==(const const_iterator& other) const { return position_ == other.position_; }

        private:
            const OrderedTable* table_ = nullptr;
            std::size_t position_ = 0;
        };

        OrderedTable() = default;
        ~OrderedTable() { clear(); }
        // The index holds views into the entries' keys: copies would point into the original.
        OrderedTable(const OrderedTable&) = delete;
        OrderedTable& operator=(const OrderedTable&) = delete;
        // A move takes the blocks, so the entries and the index's views stay where they are.
        OrderedTable(OrderedTable&& other) noexcept
            : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)), index_(std::move(other.index_)) {
            other.blocks_.clear();
            other.index_.clear();
        }
        OrderedTable& operator=(OrderedTable&&) = delete;

        const T* find(std::string_view key) const {
            const std::size_t position = indexOf(key);
            return position == npos ? nullptr : &entry(position).second;
        }
        T* find(std::string_view key) {
            const std::size_t position = indexOf(key);
            return position == npos ? nullptr : &entry(position).second;
        }
        // The entry for the key; `inserted` tells whether it was made now.
        template <typename... Args>
        T& emplace(std::string_view key, bool& inserted, Args&&... args) {
            if (T* existing = find(key)) {
                inserted = false;
                return *existing;
            }
            const std::size_t position = size_;
            const auto [block, offset] = placeOf(position);
            if (block == blocks_.size()) blocks_.push_back(Block(new Slot[blockCapacity(block)]));
            Entry* made = new (&blocks_[block][offset]) Entry(std::piecewise_construct, std::forward_as_tuple(key),
                                                              std::forward_as_tuple(std::forward<Args>(args)...));
            ++size_;
            if (!index_.empty()) {
                index_.emplace(std::string_view(made->first), position);
            } else if (size_ > linearLimit) {
                index_.reserve(size_ * 2);
                for (std::size_t i = 0; i < size_; ++i) index_.emplace(std::string_view(entry(i).first), i);
            }
            inserted = true;
            return made->second;
        }
        // The position of the key in insertion order; npos when absent.
        std::size_t indexOf(std::string_view key) const {
            if (!index_.empty()) {
                auto found = index_.find(key);
                return found == index_.end() ? npos : found->second;
            }
            for (std::size_t i = 0; i < size_; ++i)
                if (entry(i).first == key) return i;
            return npos;
        }
        const Entry& at(std::size_t position) const {
            if (position >= size_) throw std::out_of_range("System::IniFile::OrderedTable::at");
            return entry(position);
        }
        void clear() {
            index_.clear();
            for (std::size_t i = size_; i-- > 0;) entry(i).~Entry();
            size_ = 0;
            blocks_.clear();
        }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, size_); }

    private:
        // Tables up to this size are searched in order.
        static constexpr std::size_t linearLimit = 16;
        static constexpr std::size_t firstBlock = 8;

        struct alignas(Entry) Slot {
            unsigned char bytes[sizeof(Entry)];
        };
        using Block = std::unique_ptr<Slot[]>;

        static std::size_t blockCapacity(std::size_t block) { return firstBlock << block; }
        // Block k holds positions firstBlock * (2^k - 1) .. firstBlock * (2^(k+1) - 1) - 1.
        static std::pair<std::size_t, std::size_t> placeOf(std::size_t position) {
            const std::size_t block = static_cast<std::size_t>(std::bit_width(position / firstBlock + 1)) - 1;
            return {block, position - firstBlock * ((std::size_t{1} << block) - 1)};
        }
        Entry& entry(std::size_t position) const {
            const auto [block, offset] = placeOf(position);
            return *std::launder(reinterpret_cast<Entry*>(&blocks_[block][offset]));
        }

        std::vector<Block> blocks_;
        std::size_t size_ = 0;
        std::unordered_map<std::string_view, std::size_t> index_; // views into the keys; for large tables
    };

    // One value: its text as it stood after the first "=", where it came from, and typed conversions.
    class VALUE {
    public:
        VALUE() = default;
        VALUE(std::string text, const IniFile* owner, int line, const VALUE* origin = nullptr)
            : text(std::move(text)), owner_(owner), origin_(origin), line_(line) {}

        // The shared empty value that stands for every missing key (read-only).
        static const VALUE& empty();

        std::string text;

        const IniFile* owner() const { return owner_; }
        // For a piece made by split(), the value it was cut from.
        const VALUE* origin() const { return origin_; }
        // The 1-based line it was read from; 0 when it was not read from a file.
        int line() const { return line_; }
        bool isEmpty() const { return text.empty(); }

        // Numbers: leading white space skipped, an optional sign, the longest number at the start;
        // text behind it is ignored ("12px" is 12). No number, or one out of range, raises. The
        // decimal point is always ".", whatever the locale.
        int toInt() const;
        int toInt(int defaultValue) const; // the default for an empty text
        float toFloat() const;
        double toDouble() const;
        // The text with ill-formed UTF-8 replaced by U+FFFD; raises only for an empty text.
        std::string toString() const;
        std::string toString(const std::string& defaultValue) const;
        // "rrggbb" or "rrggbbaa" (blanks around it ignored) as four components in 0..1.
        ColorRGBA toRGBA() const;

        // The pieces between any of the delimiter bytes, empty pieces included; each keeps the owner
        // and line and names this value as origin.
        std::vector<VALUE> split(std::string_view delimiters) const;

        // "file=<path>(line <n>) section=<s> key=<k>", each part only where known; a non-zero line
        // given here replaces the value's own.
        std::string describePlace(int line = 0) const;

    private:
        friend class IniFile;

        const IniFile* owner_ = nullptr;
        const VALUE* origin_ = nullptr;
        int line_ = 0;
        // Where the document holds this value, so that places are found without a search.
        std::size_t sectionIndex_ = static_cast<std::size_t>(-1);
        std::size_t keyIndex_ = static_cast<std::size_t>(-1);
    };

    using Section = OrderedTable<VALUE>;

    // A light reference to one section (or to the shared empty section); valid while the document
    // is unchanged.
    class SectionRef {
    public:
        SectionRef();
        SectionRef(std::string_view name, const Section* section) : name_(name), section_(section) {}

        const std::string& name() const { return name_; }
        // False for the reference to an absent section.
        bool exists() const { return section_ != &emptySection(); }
        std::size_t size() const { return section_->size(); }
        bool hasKey(std::string_view key) const { return section_->find(key) != nullptr; }

        // The key's value, or the shared empty value.
        const VALUE& findValue(std::string_view key) const;
        // The key's value; a missing key raises "ini file parameter undefined.".
        const VALUE& getValue(std::string_view key) const;
        // " section=<name> key=<key>" (with the leading blank).
        std::string describeKey(std::string_view key) const;

        // The keys with their values, in the section's order.
        Section::const_iterator begin() const { return section_->begin(); }
        Section::const_iterator end() const { return section_->end(); }

        static const Section& emptySection();

    private:
        std::string name_;
        const Section* section_;
    };

    // The streaming writer: "[name]" and "key=text" lines with CR LF, saved atomically. The file is
    // replaced when close() succeeds, or when the writer goes out of scope normally (a failure there
    // is only logged: call close() to see it). Leaving the scope by an exception keeps the old file.
    //
    // A section or key line is written only when the reader gets it back unchanged (see
    // canWriteSection and canWriteValue, and keys need a section with a name); anything else is
    // refused before anything is saved, so that a project file is never replaced by one that lacks
    // an entry. Callers for which one entry matters less than the rest check first and skip it.
    class Save {
    public:
        explicit Save(const std::string& path);
        ~Save();
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        // A header reads back as the same section unless the name holds a LF.
        static bool canWriteSection(std::string_view name);
        // A key line reads back with this key and text (up to its first NUL) unless a LF is in
        // either, the text ends in CR (the reader drops CRs at a line's end), the key holds "=" or
        // begins with ";" (a comment), or the line would read as a section header.
        static bool canWriteValue(std::string_view key, std::string_view text);

        void writeSection(std::string_view name);
        // The text is written up to its first NUL.
        void writeValue(std::string_view key, std::string_view text);
        // Finishes the file; it then replaces the old one.
        void close();

    private:
        File::AtomicWriter writer_;
        std::string section_;
        bool inSection_ = false;
        int uncaughtExceptions_;
    };

    IniFile() = default;
    // Saves to savePath() first when saveOnDestroy is set; a failure there is logged only.
    ~IniFile();
    // Values point at their document, so a document stays where it was made.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads a file. Without merge the document is cleared and bound to the expanded path first
    // (even when the file is missing, so that a later save creates it); with merge, keys already
    // present win. With ansi, lines are read in the local code page of older files. A file that
    // cannot be opened adds nothing and is no error.
    //
    // A large file (see setParallelPieceSize) is read in pieces on several threads, cut before
    // section headers; the document and the warnings are the same as from one reading.
    void loadFile(const std::string& path, bool merge = false, bool ansi = false);
    // Reads the bytes as loadFile reads a file's (not merged, UTF-8), binding the document to the path.
    void loadText(const std::string& path, const std::string& bytes);
    // The least bytes each reading thread takes (tests make it small to cut small files).
    static void setParallelPieceSize(std::size_t bytes);

    // Where one section's text starts: its header line's first byte and the number of lines
    // before it. The name views the text.
    struct SectionStart {
        std::string_view name;
        std::size_t offset = 0;
        int linesBefore = 0;
    };
    // The sections of a file's text in their order, for a text that loadFile reads without a
    // warning and where no section is named twice; false (with the list left incomplete) for any
    // other. Such a text may be read in parts, a few sections at a time, by loadCleanText: a large
    // file is then never held whole as a document.
    static bool cutCleanSections(std::string_view text, std::vector<SectionStart>& starts);
    // The same reading of the text, handing each section's start to `take` in order instead of
    // keeping the list, and without the check that no section is named twice: for a caller that
    // knows the names must come in an order where none can come twice. False for a text that
    // loadFile does not read without a warning, or as soon as `take` returns false.
    static bool scanCleanSections(std::string_view text, const std::function<bool(const SectionStart&)>& take);
    // Makes the document what loadFile would make of a file at `path` (used as it is) holding
    // `part` from its line linesBefore + 1 on: values keep their lines in the file. Only for a
    // run of whole sections of a text that cutCleanSections took; nothing is logged.
    void loadCleanText(const std::string& path, std::string_view part, int linesBefore);
    // Writes the whole document (the path used unchanged) through the atomic save. A section or key
    // that would not read back unchanged is left out with a WARN line, so that one odd value never
    // keeps the rest of the settings from being saved.
    void saveFile(const std::string& path) const;
    // Drops all sections; the binding stays.
    void clear();

    bool hasSection(std::string_view name) const;
    SectionRef getSection(std::string_view name) const;
    // The section "name.n" (numbered sections are walked from 0 until the first absent one).
    SectionRef getIndexedSection(std::string_view name, int n) const;
    // The value, creating the section and key (empty, line 0) when absent.
    VALUE& getOrCreateValue(std::string_view section, std::string_view key);

    // All sections in the order they were first added.
    const OrderedTable<Section>& sections() const { return sections_; }
    std::size_t sectionCount() const { return sections_.size(); }

    const std::string& savePath() const { return savePath_; }
    void setSavePath(std::string path) { savePath_ = std::move(path); }
    bool saveOnDestroy() const { return saveOnDestroy_; }
    void setSaveOnDestroy(bool save) { saveOnDestroy_ = save; }

    // The section and key that hold the value (searched by address); false when none does.
    bool locate(const VALUE& value, std::string& section, std::string& key) const;

private:
    struct Piece;
    // Reads the bytes into the empty document in `pieceCount` pieces; false (leaving the document
    // empty, nothing logged) when two pieces hold the same section.
    bool readPieces(const std::string& path, const std::string& bytes, std::size_t pieceCount);
    void readBytes(const std::string& path, const std::string& expanded, const std::string& bytes, bool merge,
                   bool ansi);
    // The value of (section, key), made with the arguments when absent; inserted tells which.
    template <typename... Args>
    VALUE& insertValue(std::string_view section, std::string_view key, bool& inserted, Args&&... args);

    OrderedTable<Section> sections_;
    std::string savePath_;
    bool saveOnDestroy_ = false;
};

} // namespace System
