/*
 * Reads INI text into a document of sections and key values, answers typed look-ups on it and
 * writes it back. A plain load cuts the text into pieces that several threads read and that are
 * joined in file order; a merge or an ANSI load goes line by line on the calling thread. Stored
 * values keep their owner, line and position, from which error messages name the file, section and
 * key. A text can also be scanned for clean form first, and parts of it then loaded without
 * warnings. Saving leaves out entries that would read back differently.
 */
#include "foundation/ini_file.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>

namespace System {
namespace {

constexpr std::string_view loadSource = "System::IniFile::loadFile";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The longest number at the start of the text after white space and an optional sign, as the
// standard string-to-number conversions read it, but never through the locale.
template <typename T>
bool parseLeadingNumber(std::string_view text, T& out) {
    // std::from_chars takes neither leading white space nor a plus sign, so both are removed here.
    // What follows the number is ignored: as an int, "12abc" gives 12, "3.7" gives 3 and "0x10"
    // gives 0. A number out of range for T fails.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    text.remove_prefix(i);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // With the plus gone, "+-5" would otherwise be read as -5.
        if (text.starts_with('-')) return false;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_integral_v<T>)
        result = std::from_chars(first, last, out, 10);
    else
        result = std::from_chars(first, last, out, std::chars_format::general);
    return result.ec == std::errc();
}

template <typename T>
T convertNumber(const IniFile::VALUE& value, std::string_view place, std::string_view message) {
    T number{};
    // A missing key arrives as a value with an empty text, so it ends in the same exception as a
    // malformed number.
    if (value.text.empty() || !parseLeadingNumber(value.text, number))
        throw buildMessageException(place, message, value.describePlace(0));
    return number;
}

bool hasLineFeed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

} // namespace

// ---- IniFile ----

IniFile::~IniFile() {
    if (saveOnDestroy_ && !savePath_.empty()) {
        try {
            saveFile(savePath_);
        } catch (const std::exception&) {
            // The error builders have logged it; the old file is intact.
        }
    }
    clear();
}

namespace {

std::atomic<std::size_t> parallelPieceSize{std::size_t{1} << 20};

// One line of the text without its line end: "\r\n", "\n" and stray CRs at the end all go; a CR
// inside the line stays.
std::string_view trimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// Looks only at the two ends, so "[a=1]" is a header named "a=1" and not a key line. The length
// test keeps front() off an empty line and size() - 2 from wrapping in the callers.
bool isHeader(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// The value text of a key line: up to a NUL, as the writer writes it, and then without the CRs
// before it as the line loses its own, so that what is read can always be written back the same.
std::string_view valueText(std::string_view line, std::size_t equals) {
    // Only the first equals sign divides the line, so "a=b=c" has the key "a" and the value "b=c".
    std::string_view text = upToNul(line.substr(equals + 1));
    while (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

} // namespace

// At least 1, since readBytes divides by this value.
void IniFile::setParallelPieceSize(std::size_t bytes) { parallelPieceSize = std::max<std::size_t>(bytes, 1); }

// The sections of one piece of the text, in their order, with what to warn of.
struct IniFile::Piece {
    // The piece covers the bytes from begin up to but not including end. In the pieces after the
    // first, begin is the '[' of a header.
    std::size_t begin = 0;
    std::size_t end = 0;
    // A deque leaves its elements in place when it grows at the back; the views in names and the
    // pointer current in read depend on that.
    std::deque<std::pair<std::string, Section>> sections;
    std::unordered_map<std::string_view, std::size_t> names; // views into the sections' names
    int lines = 0;
    // In line order: a duplicate key (the value kept) or, with none, an illegal line.
    struct Warning {
        int line;
        const VALUE* kept;
    };
    // Held back rather than logged in read, which may run on several threads and whose result is
    // thrown away when two pieces share a section.
    std::vector<Warning> warnings;

    void read(const std::string& bytes, const IniFile* owner) {
        Section* current = nullptr;
        std::size_t currentIndex = 0;
        bool named = false; // the current section has a name: keys may follow
        for (std::size_t position = begin; position < end;) {
            const std::size_t lineFeed = bytes.find('\n', position);
            const std::size_t lineEnd = lineFeed == std::string::npos || lineFeed > end ? end : lineFeed;
            const std::string_view line = trimLine(std::string_view(bytes.data() + position, lineEnd - position));
            position = lineEnd + 1;
            ++lines;
            if (line.empty() || line.front() == ';') continue;
            if (isHeader(line)) {
                const std::string_view name = line.substr(1, line.size() - 2);
                auto found = names.find(name);
                if (found == names.end()) {
                    sections.emplace_back(std::string(name), Section());
                    found = names.emplace(std::string_view(sections.back().first), sections.size() - 1).first;
                }
                // A header seen before reopens its section, so later keys join the earlier ones
                // under the number of its first appearance.
                currentIndex = found->second;
                current = &sections[currentIndex].second;
                named = !name.empty();
                continue;
            }
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && current && named) {
                bool inserted;
                VALUE& kept = current->emplace(line.substr(0, equals), inserted, std::string(valueText(line, equals)),
                                               owner, lines);
                if (inserted) {
                    kept.sectionIndex_ = currentIndex;
                    kept.keyIndex_ = current->size() - 1;
                } else {
                    // The value stored first stays; the warning carries the line of the later
                    // entry.
                    warnings.push_back({lines, &kept});
                }
                continue;
            }
            warnings.push_back({lines, nullptr});
        }
    }
};

bool IniFile::readPieces(const std::string& path, const std::string& bytes, std::size_t pieceCount) {
    // Each piece but the first begins at a section header, so that no key line is read without
    // the section it belongs to.
    std::deque<Piece> pieces(1); // never moved: the values point into them
    // Aims at equal shares and moves each cut forward to the next header. With 100 bytes and 4
    // pieces the search for the second cut starts at byte 50, or just past the previous cut if
    // that lies further on. Too few headers give fewer pieces.
    for (std::size_t k = 1; k < pieceCount; ++k) {
        std::size_t at = std::max(pieces.back().begin + 1, bytes.size() / pieceCount * k);
        while (at < bytes.size()) {
            const std::size_t lineStart = bytes.find("\n[", at - 1);
            if (lineStart == std::string::npos) {
                at = bytes.size();
                break;
            }
            at = lineStart + 1;
            const std::size_t lineFeed = bytes.find('\n', at);
            // A key line may begin with '[' too, such as "[a=1", so the whole line is tested
            // before the cut is made.
            if (isHeader(trimLine(std::string_view(bytes).substr(at, lineFeed == std::string::npos ? std::string::npos
                                                                                                   : lineFeed - at))))
                break;
            ++at;
        }
        if (at >= bytes.size()) break;
        pieces.back().end = at;
        pieces.emplace_back().begin = at;
    }
    pieces.back().end = bytes.size();

    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < pieces.size();) {
            try {
                pieces[i].read(bytes, this);
            } catch (...) {
                // An exception leaving a thread would end the program, so the first one is kept
                // and thrown again after all threads are joined.
                std::lock_guard guard(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < pieces.size(); ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads share the same pieces
        }
    }
    work();
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);

    // The pieces in their order; a section in two pieces is read again in one.
    std::vector<int> firstLine(pieces.size(), 0);
    // The number of sections before each piece. Pieces with 3, 2 and 4 sections give 0, 3 and 5,
    // so section 1 of the third piece becomes section 6 of the document.
    std::vector<std::size_t> firstSection(pieces.size(), 0);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        firstLine[i] = firstLine[i - 1] + pieces[i - 1].lines;
        firstSection[i] = firstSection[i - 1] + pieces[i - 1].sections.size();
    }
    for (auto& piece : pieces) {
        for (auto& [name, section] : piece.sections) {
            bool inserted;
            sections_.emplace(name, inserted, std::move(section));
            if (!inserted) {
                // Sections already joined must go, or the second reading would meet them and fail
                // as well. Nothing has been logged yet, so no warning appears twice.
                sections_.clear();
                return false;
            }
        }
    }
    // The first piece has offsets of 0. The sums match the numbers in sections_ only because the
    // callers cleared it and the pieces were added in order.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t last = firstSection[i] + pieces[i].sections.size();
        for (std::size_t s = firstSection[i]; s < last; ++s) {
            for (const auto& [key, value] : sections_.at(s).second) {
                auto& held = const_cast<VALUE&>(value);
                held.line_ += firstLine[i];
                held.sectionIndex_ += firstSection[i];
            }
        }
    }
    // Logged piece by piece once the numbers are final, so the warnings follow the line order of
    // the whole file.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (const auto& warning : pieces[i].warnings) {
            const int line = warning.line + firstLine[i];
            if (warning.kept)
                Log::warn(loadSource, "ini file parameter duplicate key? %s", warning.kept->describePlace(line));
            else
                Log::warn(loadSource, "ini file line illegal format. file=%s(line %d)", path, line);
        }
    }
    return true;
}

void IniFile::loadFile(const std::string& path, bool merge, bool ansi) {
    std::string expanded = FileName::expandPath(path);
    // Path and contents are replaced before the read, so a file that cannot be read leaves an
    // empty document that already carries the new save path. A merge keeps both as they were.
    if (!merge) {
        savePath_ = expanded;
        clear();
    }
    std::string bytes;
    if (!File::readAll(expanded, bytes)) return;
    readBytes(path, expanded, bytes, merge, ansi);
}

void IniFile::loadText(const std::string& path, const std::string& bytes) {
    savePath_ = path;
    clear();
    readBytes(path, path, bytes, false, false);
}

void IniFile::readBytes(const std::string& path, const std::string& expanded, const std::string& bytes, bool merge,
                        bool ansi) {
    if (!merge && !ansi) {
        // With pieces of 1 MiB, a text of 3.5 MiB gives 3 and one below 1 MiB gives 1. The upper
        // bound is the number of hardware threads but at least 4, which also covers
        // hardware_concurrency answering 0.
        const std::size_t pieceCount = std::clamp<std::size_t>(bytes.size() / parallelPieceSize.load(), 1,
                                                               std::max(4u, std::thread::hardware_concurrency()));
        // Two pieces that share a section are read again as one piece, which cannot.
        if (!readPieces(path, bytes, pieceCount)) readPieces(path, bytes, 1);
        Log::verbose(loadSource, "load ini file : %s (section=%d)", expanded, static_cast<int>(sections_.size()));
        return;
    }

    bool haveSection = false;
    std::string currentName;
    // The section that key lines go to, found once at its header rather than at every key.
    Section* current = nullptr;
    std::size_t currentIndex = 0;
    int lineNumber = 0;
    for (std::size_t position = 0; position < bytes.size();) {
        std::size_t lineFeed = bytes.find('\n', position);
        std::size_t end = lineFeed == std::string::npos ? bytes.size() : lineFeed;
        std::string_view line = trimLine(std::string_view(bytes.data() + position, end - position));
        position = end + 1;
        ++lineNumber;

        if (line.empty() || line.front() == ';') continue;
        // Declared outside the if, because line becomes a view into it and is used until the end
        // of the loop body.
        std::string converted;
        if (ansi) {
            converted = fromAnsiString(line);
            line = converted;
        }

        if (isHeader(line)) {
            currentName = std::string(line.substr(1, line.size() - 2));
            bool inserted;
            current = &sections_.emplace(currentName, inserted);
            // In a merge the section may have been loaded earlier and need not be the last one, so
            // its number is looked up.
            currentIndex = sections_.indexOf(currentName);
            haveSection = true;
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && haveSection && !currentName.empty()) {
            bool inserted;
            VALUE& kept = current->emplace(line.substr(0, equals), inserted, std::string(valueText(line, equals)), this,
                                           lineNumber);
            if (inserted) {
                kept.sectionIndex_ = currentIndex;
                kept.keyIndex_ = current->size() - 1;
            }
            // In a merge a key that is already there is expected, and its value stays without a
            // warning.
            if (!inserted && !merge)
                Log::warn(loadSource, "ini file parameter duplicate key? %s", kept.describePlace(lineNumber));
            continue;
        }
        Log::warn(loadSource, "ini file line illegal format. file=%s(line %d)", path, lineNumber);
    }
    Log::verbose(loadSource, "load ini file : %s (section=%d)", expanded, static_cast<int>(sections_.size()));
}

// True only when the text is clean and no section name occurs twice. The names in starts are views
// into text, which must outlive them; after false, starts may hold part of the list.
bool IniFile::cutCleanSections(std::string_view text, std::vector<SectionStart>& starts) {
    starts.clear();
    if (!scanCleanSections(text, [&starts](const SectionStart& start) {
            starts.push_back(start);
            return true;
        }))
        return false;
    // No section named twice: an open table of section numbers rather than a table of nodes, which
    // a file of hundreds of thousands of sections would have to allocate one by one, or a sort of
    // the names, which compared them many times over.
    std::size_t slots = 16;
    while (slots < starts.size() * 2) slots *= 2;
    // A power of two lets & (slots - 1) stand for the remainder, and at least twice as many slots
    // as names leaves free ones, so each probe ends. For 20 names, 16 doubles to 32 and then to
    // 64.
    std::vector<std::uint32_t> table(slots, 0); // section number + 1; 0 is a free slot
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::string_view name = starts[i].name;
        for (std::size_t slot = hash(name) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            if (table[slot] == 0) {
                table[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (starts[table[slot] - 1].name == name) return false;
        }
    }
    return true;
}

// Answers false for what a plain load would warn of: an illegal line, a key outside a named
// section, or a key twice in one section. take runs at each header, before the keys below it are
// checked, so what it gathered counts only if the scan answers true. It can stop the scan by
// answering false. Repeated section names are left to cutCleanSections.
bool IniFile::scanCleanSections(std::string_view text, const std::function<bool(const SectionStart&)>& take) {
    std::vector<std::string_view> keys; // of the current section
    std::unordered_set<std::string_view> manyKeys; // used instead for a section of many keys
    // The first 24 keys are compared one by one; the 24th copies them all into the set, which
    // alone answers from the 25th on.
    constexpr std::size_t linearKeys = 24;
    bool named = false;
    int lines = 0;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t lineFeed = text.find('\n', position);
        const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        const std::string_view line = trimLine(text.substr(position, end - position));
        const std::size_t lineStart = position;
        position = end + 1;
        ++lines;
        if (line.empty() || line.front() == ';') continue;
        if (isHeader(line)) {
            const std::string_view name = line.substr(1, line.size() - 2);
            if (!take({name, lineStart, lines - 1})) return false;
            named = !name.empty();
            keys.clear();
            manyKeys.clear();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !named) return false;
        const std::string_view key = line.substr(0, equals);
        if (keys.size() < linearKeys) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
            keys.push_back(key);
            if (keys.size() == linearKeys) manyKeys.insert(keys.begin(), keys.end());
        } else if (!manyKeys.insert(key).second) {
            return false;
        }
    }
    return true;
}

void IniFile::loadCleanText(const std::string& path, std::string_view part, int linesBefore) {
    clear();
    savePath_ = path;
    Section* current = nullptr;
    std::size_t currentIndex = 0;
    int lineNumber = linesBefore;
    for (std::size_t position = 0; position < part.size();) {
        const std::size_t lineFeed = part.find('\n', position);
        const std::size_t end = lineFeed == std::string_view::npos ? part.size() : lineFeed;
        const std::string_view line = trimLine(part.substr(position, end - position));
        position = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';') continue;
        if (isHeader(line)) {
            bool inserted;
            const std::string_view name = line.substr(1, line.size() - 2);
            current = &sections_.emplace(name, inserted);
            currentIndex = inserted ? sections_.size() - 1 : sections_.indexOf(name);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !current) continue; // not in a clean text
        bool inserted;
        VALUE& kept =
            current->emplace(line.substr(0, equals), inserted, std::string(valueText(line, equals)), this, lineNumber);
        if (inserted) {
            kept.sectionIndex_ = currentIndex;
            kept.keyIndex_ = current->size() - 1;
        }
    }
}

// Entries that writeSection or writeValue would refuse are left out with a warning here, because a
// refusal there throws and gives up the whole save.
void IniFile::saveFile(const std::string& path) const {
    constexpr std::string_view place = "System::IniFile::saveFile";
    Save save(path);
    for (const auto& [name, section] : sections_) {
        if (!Save::canWriteSection(name)) {
            Log::warn(place, "ini file section cannot be written, left out. section=%s", name);
            continue;
        }
        save.writeSection(name);
        for (const auto& [key, value] : section) {
            // Key lines under "[]" read as illegal lines.
            if (name.empty() || !Save::canWriteValue(key, value.text)) {
                Log::warn(place, "ini file parameter cannot be written, left out. section=%s key=%s", name, key);
                continue;
            }
            save.writeValue(key, value.text);
        }
    }
    // Called here so that a failed commit reaches the caller; the destructor of Save would swallow
    // it.
    save.close();
}

void IniFile::clear() { sections_.clear(); }

bool IniFile::hasSection(std::string_view name) const { return sections_.find(name) != nullptr; }

IniFile::SectionRef IniFile::getSection(std::string_view name) const {
    const Section* section = sections_.find(name);
    // A missing section yields the shared empty one under the name asked for, so look-ups need no
    // null test and errors can still name the section.
    return SectionRef(name, section ? section : &SectionRef::emptySection());
}

IniFile::SectionRef IniFile::getIndexedSection(std::string_view name, int n) const {
    // "<name>.<n>" put together directly: reading a project asks for hundreds of thousands.
    char digits[16];
    // An int takes at most 11 characters, so 16 are enough and the result needs no check. "a" and
    // 3 give "a.3".
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::string full;
    full.reserve(name.size() + 1 + static_cast<std::size_t>(end - digits));
    full.append(name).append(1, '.').append(digits, end);
    return getSection(full);
}

IniFile::VALUE& IniFile::getOrCreateValue(std::string_view section, std::string_view key) {
    bool inserted;
    return insertValue(section, key, inserted, std::string(), this, 0);
}

template <typename... Args>
IniFile::VALUE& IniFile::insertValue(std::string_view sectionName, std::string_view key, bool& inserted,
                                     Args&&... args) {
    // inserted is set for the section first and then overwritten for the key, so on return it
    // tells about the key.
    Section& section = sections_.emplace(sectionName, inserted);
    VALUE& value = section.emplace(key, inserted, std::forward<Args>(args)...);
    if (inserted) {
        value.sectionIndex_ = sections_.indexOf(sectionName);
        value.keyIndex_ = section.size() - 1;
    }
    return value;
}

// Goes straight to the position stored in the value, but accepts it only if the element there is
// this very object, since a copy carries the same position.
bool IniFile::locate(const VALUE& value, std::string& sectionName, std::string& keyName) const {
    if (value.sectionIndex_ < sections_.size()) {
        const auto& [name, section] = sections_.at(value.sectionIndex_);
        if (value.keyIndex_ < section.size() && &section.at(value.keyIndex_).second == &value) {
            sectionName = name;
            keyName = section.at(value.keyIndex_).first;
            return true;
        }
    }
    // A copy, or a value of another document: search by address (copies are found nowhere).
    for (const auto& [name, section] : sections_) {
        for (const auto& [key, held] : section) {
            if (&held == &value) {
                sectionName = name;
                keyName = key;
                return true;
            }
        }
    }
    return false;
}

// ---- VALUE ----

const IniFile::VALUE& IniFile::VALUE::empty() {
    static const VALUE shared;
    return shared;
}

int IniFile::VALUE::toInt() const {
    return convertNumber<int>(*this, "System::IniFile::VALUE::toInt",
                              "ini file parameter invalid format(int) or undefined.");
}

int IniFile::VALUE::toInt(int defaultValue) const {
    // Only an empty text gives the default; "abc" still throws.
    if (text.empty()) return defaultValue;
    return convertNumber<int>(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).");
}

float IniFile::VALUE::toFloat() const {
    return convertNumber<float>(*this, "System::IniFile::VALUE::toFloat",
                                "ini file parameter invalid format(float) or undefined.");
}

double IniFile::VALUE::toDouble() const {
    return convertNumber<double>(*this, "System::IniFile::VALUE::toDouble",
                                 "ini file parameter invalid format(double) or undefined.");
}

std::string IniFile::VALUE::toString() const {
    if (text.empty())
        throw buildMessageException("System::IniFile::VALUE::toString",
                                    "ini file parameter invalid format(UTF8) or undefined.", describePlace(0));
    return wideToUtf8(utf8ToWide(text));
}

std::string IniFile::VALUE::toString(const std::string& defaultValue) const {
    if (text.empty()) return defaultValue;
    return wideToUtf8(utf8ToWide(text));
}

ColorRGBA IniFile::VALUE::toRGBA() const {
    try {
        return parseColorRGBA(text);
    } catch (const std::invalid_argument&) {
        throw buildMessageException("System::IniFile::VALUE::toRGBA",
                                    "ini file parameter invalid format(RGB) or undefined.", describePlace(0));
    }
}

std::vector<IniFile::VALUE> IniFile::VALUE::split(std::string_view delimiters) const {
    // Pieces of pieces still point at the value in the document, which is what places name.
    const VALUE* root = origin_ ? origin_ : this;
    // There is one piece more than there are cuts, and each character of delimiters cuts on its
    // own. An empty text gives one empty piece, and "1,,2" split at "," gives "1", "" and "2".
    std::vector<VALUE> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t cut = text.find_first_of(delimiters, start);
        std::size_t end = cut == std::string::npos ? text.size() : cut;
        pieces.emplace_back(text.substr(start, end - start), owner_, line_, root);
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return pieces;
}

// A line of 0 means the value's own line; the duplicate key warnings pass the line of the later
// entry instead. This runs while errors are being built, so a failure inside gives an empty place
// rather than a second exception.
std::string IniFile::VALUE::describePlace(int line) const {
    try {
        if (!owner_) return {};
        std::string place;
        if (!owner_->savePath().empty()) {
            place = "file=" + owner_->savePath();
            int shown = line != 0 ? line : line_;
            if (shown != 0) place += format("(line %d)", shown);
        }
        std::string section, key;
        if (owner_->locate(origin_ ? *origin_ : *this, section, key)) place += " section=" + section + " key=" + key;
        return place;
    } catch (const std::exception&) {
        return {};
    }
}

// ---- SectionRef ----

IniFile::SectionRef::SectionRef() : section_(&emptySection()) {}

const IniFile::Section& IniFile::SectionRef::emptySection() {
    static const Section shared;
    return shared;
}

// A missing key and an empty one look alike here, as both have an empty text; getValue tells the
// missing one apart by throwing.
const IniFile::VALUE& IniFile::SectionRef::findValue(std::string_view key) const {
    const VALUE* value = section_->find(key);
    return value ? *value : VALUE::empty();
}

const IniFile::VALUE& IniFile::SectionRef::getValue(std::string_view key) const {
    const VALUE* value = section_->find(key);
    if (!value)
        throw buildMessageException("System::IniFile::SectionRef::getValue", "ini file parameter undefined.",
                                    describeKey(key));
    return *value;
}

std::string IniFile::SectionRef::describeKey(std::string_view key) const {
    return " section=" + wideToUtf8(utf8ToWide(name_)) + " key=" + wideToUtf8(utf8ToWide(key));
}

// ---- Save ----

namespace {

const std::string& announceSave(const std::string& path) {
    Log::verbose("System::IniFile::Save::Save", "saveFile : %s", path);
    return path;
}

} // namespace

// The count of exceptions in flight lets the destructor tell a new one from one already under way,
// so a Save used during unwinding can still commit.
IniFile::Save::Save(const std::string& path)
    : writer_(announceSave(path)), uncaughtExceptions_(std::uncaught_exceptions()) {}

IniFile::Save::~Save() {
    // Leaving by an exception keeps the old file; the writer removes its temporary file.
    if (writer_.isCommitted() || std::uncaught_exceptions() > uncaughtExceptions_) return;
    try {
        writer_.commit();
    } catch (const std::exception&) {
        // Logged by the error builders; close() is the way to see this error.
    }
}

bool IniFile::Save::canWriteSection(std::string_view name) { return !hasLineFeed(name); }

// The tests mirror the readers: a key with '=' would be cut too early, one starting with ';' would
// be a comment, a value ending in CR would lose it, and the key "[a" with the value "1]" would
// form the header "[a=1]". Only the text before a NUL is judged, since only that is written.
bool IniFile::Save::canWriteValue(std::string_view key, std::string_view text) {
    std::string_view value = upToNul(text);
    return !hasLineFeed(key) && !hasLineFeed(value) && !value.ends_with('\r') &&
           key.find('=') == std::string_view::npos && !key.starts_with(';') &&
           !(key.starts_with('[') && value.ends_with(']'));
}

void IniFile::Save::writeSection(std::string_view name) {
    if (!canWriteSection(name)) {
        writer_.discard();
        throw buildFormattedException("System::IniFile::Save::writeSection",
                                      "ini file parameter contains a line break.", " section=%s", std::string(name));
    }
    // Both are set after the check; writeValue needs them to refuse keys before the first header
    // or under "[]".
    section_ = std::string(name);
    inSection_ = true;
    std::string line = "[" + section_ + "]\r\n";
    writer_.write(line);
}

void IniFile::Save::writeValue(std::string_view key, std::string_view text) {
    constexpr std::string_view place = "System::IniFile::Save::writeValue";
    std::string_view value = upToNul(text);
    // A line that would read back as something else is refused, and the whole save with it:
    // the old file stays rather than being replaced by one with missing or extra entries.
    const char* message = nullptr;
    if (hasLineFeed(key) || hasLineFeed(value) || value.ends_with('\r')) {
        message = "ini file parameter contains a line break.";
    } else if (!inSection_ || section_.empty() || !canWriteValue(key, value)) {
        message = "ini file parameter cannot be written.";
    }
    if (message) {
        writer_.discard();
        throw buildFormattedException(place, message, " section=%s key=%s", section_, std::string(key));
    }
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append("\r\n");
    writer_.write(line);
}

// An error from the commit reaches the caller here; after a success the destructor finds the
// writer committed and does nothing.
void IniFile::Save::close() { writer_.commit(); }

} // namespace System
