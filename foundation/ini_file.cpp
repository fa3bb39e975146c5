#include "foundation/ini_file.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace System {
namespace {

constexpr std::string_view loadSource = "System::IniFile::loadFile";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The longest number at the start of the text after white space and an optional sign, as the
// standard string-to-number conversions read it, but never through the locale.
template <typename T>
bool parseLeadingNumber(std::string_view text, T& out) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    text.remove_prefix(i);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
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

void IniFile::loadFile(const std::string& path, bool merge, bool ansi) {
    std::string expanded = FileName::expandPath(path);
    if (!merge) {
        savePath_ = expanded;
        clear();
    }
    std::string bytes;
    if (!File::readAll(expanded, bytes)) return;

    bool haveSection = false;
    std::string currentName;
    // The section that key lines go to, found once at its header rather than at every key.
    Section* current = nullptr;
    std::size_t currentIndex = 0;
    int lineNumber = 0;
    for (std::size_t position = 0; position < bytes.size();) {
        std::size_t lineFeed = bytes.find('\n', position);
        std::size_t end = lineFeed == std::string::npos ? bytes.size() : lineFeed;
        std::string_view line(bytes.data() + position, end - position);
        position = end + 1;
        ++lineNumber;

        // "\r\n", "\n" and stray CRs at the end all go; a CR inside the line stays.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        std::string converted;
        if (ansi) {
            converted = fromAnsiString(line);
            line = converted;
        }

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            currentName = std::string(line.substr(1, line.size() - 2));
            bool inserted;
            current = &sections_.emplace(currentName, inserted);
            currentIndex = sections_.indexOf(currentName);
            haveSection = true;
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && haveSection && !currentName.empty()) {
            bool inserted;
            // A value ends at a NUL, as the writer writes it, and then loses the CRs before it as
            // the line loses its own: what is read can always be written back the same.
            std::string_view text = upToNul(line.substr(equals + 1));
            while (text.ends_with('\r')) text.remove_suffix(1);
            VALUE& kept = current->emplace(line.substr(0, equals), inserted, std::string(text), this, lineNumber);
            if (inserted) {
                kept.sectionIndex_ = currentIndex;
                kept.keyIndex_ = current->size() - 1;
            }
            if (!inserted && !merge)
                Log::warn(loadSource, "ini file parameter duplicate key? %s", kept.describePlace(lineNumber));
            continue;
        }
        Log::warn(loadSource, "ini file line illegal format. file=%s(line %d)", path, lineNumber);
    }
    Log::verbose(loadSource, "load ini file : %s (section=%d)", expanded, static_cast<int>(sections_.size()));
}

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
    save.close();
}

void IniFile::clear() { sections_.clear(); }

bool IniFile::hasSection(std::string_view name) const { return sections_.find(name) != nullptr; }

IniFile::SectionRef IniFile::getSection(std::string_view name) const {
    const Section* section = sections_.find(name);
    return SectionRef(name, section ? section : &SectionRef::emptySection());
}

IniFile::SectionRef IniFile::getIndexedSection(std::string_view name, int n) const {
    return getSection(format("%s.%d", std::string(name), n));
}

IniFile::VALUE& IniFile::getOrCreateValue(std::string_view section, std::string_view key) {
    bool inserted;
    return insertValue(section, key, inserted, std::string(), this, 0);
}

template <typename... Args>
IniFile::VALUE& IniFile::insertValue(std::string_view sectionName, std::string_view key, bool& inserted,
                                     Args&&... args) {
    Section& section = sections_.emplace(sectionName, inserted);
    VALUE& value = section.emplace(key, inserted, std::forward<Args>(args)...);
    if (inserted) {
        value.sectionIndex_ = sections_.indexOf(sectionName);
        value.keyIndex_ = section.size() - 1;
    }
    return value;
}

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

void IniFile::Save::close() { writer_.commit(); }

} // namespace System
