/*
 * Turns script text into parameter items and splits script files into single scripts. The header
 * parser walks the text line by line, hands each "--" line to a reader object that matches the
 * directive word, cuts the line into fields with a small cursor and collects keyed items. The
 * first error ends that walk, but the items gathered so far are still returned. Movement scripts
 * go through a separate, simpler walk that lets number errors out. Both walks share the line
 * helpers and jump over block comments, and both report the engine through a callback as soon as
 * its line is met.
 */
#include "effect/script_header.h"

#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/number_text.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <unordered_set>

namespace Effect {
namespace {

// The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as negative and so
// as control bytes. A tab does count, so it ends a field.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

void trimBlanksRight(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

// The reading rules of a header line: blanks are spaces only, control bytes end names and fields.
class LineReader {
public:
    // Holds only a view: the line's text must outlive the reader.
    explicit LineReader(std::string_view line, std::size_t at = 0) : line_(line), at_(at) {}

    // A control byte counts as the end, and the read methods never step over one. Once it is
    // reached, each further field comes back empty.
    bool atEnd() const { return at_ >= line_.size() || isControl(line_[at_]); }
    char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }
    void step() { ++at_; }
    void skipBlanks() {
        while (at_ < line_.size() && line_[at_] == ' ') ++at_;
    }
    // Up to ":" or a control byte; the ":" is stepped over.
    std::string readName() { return readUntil(':', true); }
    // Up to the separator or a control byte; the separator is stepped over.
    std::string readField(char separator = ',') { return readUntil(separator, true); }
    // Up to "=" or a control byte, blanks kept; the "=" is stepped over.
    std::string readEntryName() {
        // Does not go through readUntil, because that would trim: " a =1" gives the name " a "
        // with both blanks.
        std::size_t start = at_;
        while (at_ < line_.size() && line_[at_] != '=' && !isControl(line_[at_])) ++at_;
        std::string name(line_.substr(start, at_ - start));
        if (at_ < line_.size() && line_[at_] == '=') ++at_;
        return name;
    }
    // Moves past the line's first ":"; at the end when there is none.
    void skipPastColon() {
        auto colon = line_.find(':');
        at_ = colon == std::string_view::npos ? line_.size() : colon + 1;
    }

private:
    // Blanks inside the field stay, those at its two ends go: " My size ,5" gives "My size" and
    // leaves the cursor on the 5. The step over the separator is what lets the next call start on
    // the next field.
    std::string readUntil(char separator, bool skipLeading) {
        if (skipLeading) skipBlanks();
        std::size_t start = at_;
        while (at_ < line_.size() && line_[at_] != separator && !isControl(line_[at_])) ++at_;
        std::string field(line_.substr(start, at_ - start));
        trimBlanksRight(field);
        if (at_ < line_.size() && line_[at_] == separator) ++at_;
        return field;
    }

    std::string_view line_;
    std::size_t at_;
};

// The text after the line's first ":" up to its first control byte, blanks kept.
std::string restOfLine(std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::size_t end = colon + 1;
    while (end < line.size() && !isControl(line[end])) ++end;
    return std::string(line.substr(colon + 1, end - colon - 1));
}

// Header numbers are decimal or exponent forms only, whatever the locale: "inf", "nan" and the
// hexadecimal forms that a C library would also take are no numbers here.
double readNumber(std::string_view text, double empty) {
    // Only a wholly empty text takes the default; anything else must begin like a number or it
    // raises.
    if (text.empty()) return empty;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const bool digit = at < text.size() && text[at] >= '0' && text[at] <= '9';
    // Allows a number without a leading zero: for "-.5" the sign is passed, then "." followed by
    // "5" is accepted. A "." with no digit after it raises.
    const bool point = at + 1 < text.size() && text[at] == '.' && text[at + 1] >= '0' && text[at + 1] <= '9';
    if (!digit && !point) throw std::invalid_argument("invalid stod argument");
    return parseDecimalDouble(text);
}

// An omitted field counts as 0, so a check without a state starts off and a choice without an
// initial value starts at 0.
int readInteger(std::string_view text) { return text.empty() ? 0 : parseDecimalInt(text); }

// A colour as a base-16 integer: blanks, a sign and "0x" allowed, reading stops at the first byte
// that is no hexadecimal digit.
int readHexInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows it. For "0x" alone the "0" is
    // read as the number and reading stops at the "x", giving 0 instead of an error.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        hexDigitValue(text[at + 2]) >= 0)
        at += 2;
    if (at >= text.size() || hexDigitValue(text[at]) < 0) throw std::invalid_argument("invalid stoi argument");
    long long value = 0;
    for (; at < text.size() && hexDigitValue(text[at]) >= 0; ++at) {
        value = value * 16 + hexDigitValue(text[at]);
        // Tested on every digit so that a long run of digits cannot overflow the wider type. One
        // more than INT_MAX is let through here because "-80000000" is a valid INT_MIN; without
        // the sign, the range test after the loop rejects it.
        if (value > static_cast<long long>(INT_MAX) + 1) throw std::out_of_range("stoi argument out of range");
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

// Splits the value as 0xRRGGBB: ff8000 gives red 255, green 128, blue 0, and higher bits are
// dropped. `none` also picks the item type, so an item that starts with a colour gets the plain
// colour type.
std::unique_ptr<EffectItem> makeColor(std::string label, std::uint32_t value, bool none) {
    auto color =
        std::make_unique<EffectItemColor>(nullptr, none ? ItemType::ColorOrNone : ItemType::Color, std::move(label));
    color->red = static_cast<std::uint8_t>((value >> 16) & 255);
    color->green = static_cast<std::uint8_t>((value >> 8) & 255);
    color->blue = static_cast<std::uint8_t>(value & 255);
    color->none = none;
    return color;
}

std::unique_ptr<EffectItem> makeCheck(std::string label, std::string_view state) {
    auto check = std::make_unique<EffectItemCheck>(nullptr, ItemType::Check, std::move(label));
    check->visible = true;
    // Any number other than 0 means on.
    check->value = readInteger(state) != 0;
    return check;
}

std::unique_ptr<EffectItem> makeFigure(std::string label, const std::string& figure) {
    return std::make_unique<EffectItemFigureSelect>(nullptr, std::move(label), figure.c_str(), ItemType::FigureScript);
}

// Removes one outer pair of quotes. The size test keeps a lone quote, which is both front and
// back, as it is.
std::string unquote(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

const FileFilterList& allFileFilter() {
    // Static because file items keep a pointer to the filter, so it has to outlive them.
    static const FileFilterList filter{{System::allFileFilterLabel, "*.*"}};
    return filter;
}

constexpr const char* headerPlace = "Effect::ScriptEffect::makeScriptParams";

// Collects the items of one header. It keeps a view of the script's name and a reference to the
// engine callback, so it must not outlive the call that supplied them.
class HeaderReader {
public:
    HeaderReader(std::string_view scriptName, const std::function<void(std::string_view)>& selectEngine)
        : scriptName_(scriptName), selectEngine_(selectEngine) {}

    // Filled line by line, so it holds a usable partial result even when a later line raises.
    ScriptHeader header;

    // False for a line that is no directive, so that "--[[" may open a skipped block.
    bool readLine(std::string_view line) {
        // The position of a word here is its case number in readDirective; a new or moved word
        // needs the cases there changed with it. Words match as prefixes, which is how "--track0"
        // and "--track@size" both reach case 0.
        static constexpr std::string_view words[] = {"--track",  "--check", "--color",      "--file",   "--font",
                                                     "--figure", "--value", "--select",     "--dialog", "--param",
                                                     "--script", "--label", "--information"};
        for (std::size_t i = 0; i < std::size(words); ++i) {
            if (!line.starts_with(words[i])) continue;
            readDirective(i, words[i].size(), line);
            return true;
        }
        return false;
    }

private:
    void add(std::string key, std::unique_ptr<EffectItem> item) {
        // The first declaration wins; a later one loses its item, and reading goes on with the
        // next. The insert copies the key, which is still needed for the move below.
        if (!keys_.insert(key).second) {
            // A second item under one key would be saved and shown twice but read by the script once.
            System::Log::warn(headerPlace, "script param key declared twice [%s]\n%s", std::string(scriptName_), key);
            return;
        }
        header.params.push_back({std::move(key), std::move(item)});
    }

    // Words 8 to 12 take the whole line and return early. The others share the form "name:fields",
    // so their name and key are worked out once before the second switch.
    void readDirective(std::size_t word, std::size_t length, std::string_view line) {
        switch (word) {
        case 9: readParam(line); return;
        case 8: readDialog(line); return;
        case 10: selectEngine_(restOfLine(line)); return;
        case 11: header.label = restOfLine(line); return;
        case 12: header.information = restOfLine(line); return;
        default: break;
        }
        // Without "@" the directive word itself is part of the name: "--track0:Size" is read from
        // offset 2 and gives the key "track0", while "--track@size:Size" is read from offset 8 and
        // gives "@local size". "--color:Tint,ff8000" becomes "@local color".
        const bool local = length < line.size() && line[length] == '@';
        LineReader reader(line, local ? length + 1 : 2);
        std::string name = reader.readName();
        // Tracks and checks without "@" are fields of the object table; everything else a local.
        std::string key = (!local && word <= 1) ? name : "@local " + name;
        switch (word) {
        case 0: {
            // The fields come as label, minimum, maximum, value, step, while the item takes the
            // value before the limits. Each read moves the cursor, so these must stay separate
            // statements: the evaluation order of call arguments is not fixed.
            std::string label = reader.readField();
            double minimum = readNumber(reader.readField(), 0);
            double maximum = readNumber(reader.readField(), 0);
            double value = readNumber(reader.readField(), 0);
            // An omitted step is the float 0.1 widened to double, which is not exactly the double
            // 0.1.
            double step = readNumber(reader.readField(), static_cast<double>(0.1f));
            add(key, std::make_unique<EffectItemNumber>(nullptr, label, value, minimum, maximum, step));
            return;
        }
        case 1: {
            std::string label = reader.readField();
            add(key, makeCheck(label, reader.readField()));
            return;
        }
        case 2: {
            // A lone field is taken as the colour, not as the label: "--color@c:ff8000" gets the
            // default label and the value ff8000, "--color@c:Tint,ff8000" the label Tint. An empty
            // value or "nil" makes an item that holds no colour; other text that is not
            // hexadecimal raises and so ends the header.
            std::string first = reader.readField();
            std::string second = reader.readField();
            std::string label = second.empty() ? "色" : first;
            const std::string& value = second.empty() ? first : second;
            const bool none = value.empty() || value == "nil";
            add(key, makeColor(label, none ? 0u : static_cast<std::uint32_t>(readHexInteger(value)), none));
            return;
        }
        case 3: {
            std::string label = reader.readField();
            auto file = std::make_unique<EffectItemFile>(nullptr, ItemType::File, label.empty() ? "ファイル" : label);
            file->filter = &allFileFilter();
            add(key, std::move(file));
            return;
        }
        case 4: {
            std::string label = reader.readField();
            std::string family = reader.readField();
            // A family the machine lacks gives the default family and a WARN line, so the script
            // still offers its other parameters.
            add(key, std::make_unique<EffectItemFontSelect>(nullptr, label, family.c_str()));
            return;
        }
        case 5: {
            std::string label = reader.readField();
            add(key, makeFigure(label, reader.readField()));
            return;
        }
        case 6: {
            std::string label = reader.readField();
            // Read up to ";" so that commas stay in the value: "Points,{0,10}" gives the label
            // "Points" and the list "{0,10}".
            add(key, makeScriptValueItem(label, reader.readField(';')));
            return;
        }
        case 7: readSelect(key, reader); return;
        default: return;
        }
    }

    // The first field is the label, with an optional initial value; the rest are choices.
    // "Mode=1,Off=0,On=1" gives the label "Mode", the initial value 1 and the choices Off (0) and
    // On (1).
    void readSelect(const std::string& key, LineReader& reader) {
        std::string first = reader.readField();
        auto head = System::split(first, '=');
        std::string label = head.size() == 2 ? head[0] : first;
        const int initial = head.size() == 2 ? readInteger(head[1]) : 0;
        auto list = std::make_shared<EffectItemSelect::SharedList>();
        // An empty field or one that does not split into exactly a label and a number ends the
        // choices without an error; those read before it stay.
        while (!reader.atEnd()) {
            std::string field = reader.readField();
            if (field.empty()) break;
            auto pieces = System::split(field, '=');
            if (pieces.size() != 2) break;
            list->add(readInteger(pieces[1]), pieces[0]);
        }
        // Without any choice the item keeps the default it was given.
        int value = initial;
        // Keeps the item from starting on a value no choice has: "Mode,Off=5,On=6" leaves the
        // initial value at 0, which is not in the list, so the list's first value is used.
        if (!list->labels.empty() && !list->labels.contains(initial)) value = list->firstValue();
        add(key, std::make_unique<EffectItemSelect>(nullptr, label, value,
                                                    std::shared_ptr<const EffectItemSelect::SharedList>(list)));
    }

    // Reads entries of the form "label,name=value;" until a label or name is missing. "Size,local
    // s=10;Tint/col,c=ff0000" gives a raw value under "s" and a colour labelled "Tint" under "@c".
    void readDialog(std::string_view line) {
        LineReader reader(line);
        reader.skipPastColon();
        while (!reader.atEnd()) {
            reader.skipBlanks();
            std::string label = reader.readField();
            if (label.empty()) break;
            std::string name = reader.readEntryName();
            if (name.empty()) break;
            if (name.starts_with("local ")) name.erase(0, 6);
            std::string value = reader.readField(';');
            // The length test is needed because the subtraction would wrap for a shorter label and
            // substr would raise. The view points into `label`, which must stay unchanged while
            // `type` is in use.
            std::string_view type = label.size() >= 4 ? std::string_view(label).substr(label.size() - 4) : "";
            if (type == "/chk" || type == "/col" || type == "/fig") {
                std::string shown = label.substr(0, label.size() - 4);
                if (type == "/chk") {
                    add("@" + name, makeCheck(shown, value));
                } else if (type == "/col") {
                    // The colour may be written with or without quotes. An empty one is black
                    // here, unlike in "--color", where it means no colour.
                    value = unquote(value);
                    add("@" + name,
                        makeColor(shown, value.empty() ? 0u : static_cast<std::uint32_t>(readHexInteger(value)),
                                  false));
                } else {
                    add("@" + name, makeFigure(shown, unquote(value)));
                }
            } else {
                add(name, makeScriptValueItem(label, value));
            }
        }
    }

    // Reads "name=value;" entries, the name serving as both key and label: "a=1;b={1,2}" gives a
    // raw value "a" and a list "b". A name without "=" gets an empty raw value.
    void readParam(std::string_view line) {
        LineReader reader(line);
        reader.skipPastColon();
        while (!reader.atEnd()) {
            std::string name = reader.readEntryName();
            if (name.empty()) break;
            std::string value = reader.readField(';');
            add(name, makeScriptValueItem(name, value));
        }
    }

    std::string_view scriptName_;
    const std::function<void(std::string_view)>& selectEngine_;
    // Shared by all directives of the header, so a "--param" name can also clash with one from
    // "--dialog" or "--track".
    std::unordered_set<std::string> keys_;
};

} // namespace

std::string_view scriptLineAt(std::string_view text, std::size_t at) {
    auto end = text.find_first_of("\r\n", at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// For any `at` inside the text the result is greater than `at`, which is what makes the loops over
// lines end. "\r\n" is passed as one line end, so "a\r\nb" read from 0 gives 3.
std::size_t nextScriptLine(std::string_view text, std::size_t at) {
    auto end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

// `lineStart` must be the offset of the "--[[" itself; the 4 is its length. Whatever follows the
// "]]" on its line is passed over too.
std::optional<std::size_t> skipScriptBlock(std::string_view text, std::size_t lineStart) {
    auto close = text.find("]]", lineStart + 4);
    if (close == std::string_view::npos) return std::nullopt;
    return nextScriptLine(text, close);
}

ScriptHeader parseScriptHeader(std::string_view scriptName, std::string_view text,
                               const std::function<void(std::string_view)>& selectEngine) {
    // Lives outside the try block so that what it gathered can still be returned after an error.
    HeaderReader reader(scriptName, selectEngine);
    try {
        // Runs over the whole text, not just its leading comments: a directive counts wherever it
        // starts a line, except inside a skipped block. An indented one does not count.
        for (std::size_t at = 0; at < text.size();) {
            std::string_view line = scriptLineAt(text, at);
            // readLine has to run first: it does the reading, and only a line it refuses may open
            // a block.
            if (line.starts_with("--") && !reader.readLine(line) && line.starts_with("--[[")) {
                // A block comment (shader sources among them) declares nothing; without its "]]"
                // only the opening line is passed over.
                if (auto after = skipScriptBlock(text, at)) {
                    at = *after;
                    continue;
                }
            }
            at = nextScriptLine(text, at);
        }
    } catch (...) {
        System::Log::warn(headerPlace, "script params load faild [%s]\n%s", std::string(scriptName),
                          System::exceptionText(std::current_exception()));
    }
    // The move must be explicit: a member is not moved on return by itself, and the items are held
    // by unique_ptr and cannot be copied.
    return std::move(reader.header);
}

// Has no try block of its own, so an error from a number or from `selectEngine` reaches the caller
// and the partly filled header is lost.
ScriptMovementHeader parseScriptMovementHeader(std::string_view text,
                                               const std::function<void(std::string_view)>& selectEngine) {
    ScriptMovementHeader header;
    // The value after the line's first ":", leading blanks skipped.
    auto valueOf = [](std::string_view line) {
        std::string value = restOfLine(line);
        // For a value of blanks only, the search returns npos; the minimum turns that into the
        // full length, and the value becomes empty.
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
        return value;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::string_view line = scriptLineAt(text, at);
        if (line.starts_with("--twopoint")) {
            header.twoPoint = true;
        } else if (line.starts_with("--speed")) {
            // Must be a named string because the reader below only views it. "--speed:1,0" offers
            // both, acceleration on and deceleration off; a bare "--speed" offers both switched
            // off.
            std::string value = valueOf(line);
            LineReader fields(value);
            header.acceleration = readInteger(fields.readField()) > 0 ? 1 : 0;
            header.deceleration = readInteger(fields.readField()) > 0 ? 1 : 0;
        } else if (line.starts_with("--param")) {
            // Each such line adds one number, in the order of the lines; an empty value adds 0.
            header.params.push_back(readNumber(valueOf(line), 0));
        } else if (line.starts_with("--timecontrol")) {
            header.timeControl = true;
        } else if (line.starts_with("--script")) {
            selectEngine(valueOf(line));
        } else if (line.starts_with("--label")) {
            header.label = valueOf(line);
        } else if (line.starts_with("--information")) {
            header.information = valueOf(line);
        } else if (line.starts_with("--[[")) {
            if (auto close = text.find("]]", at); close != std::string_view::npos) {
                at = nextScriptLine(text, close);
                continue;
            }
        }
        at = nextScriptLine(text, at);
    }
    return header;
}

// The first and last characters decide the type, and the outer pair is dropped from the held text:
// "{1,2}" becomes a list holding 1,2, while 12 stays raw.
std::unique_ptr<EffectItem> makeScriptValueItem(std::string name, std::string_view value) {
    ItemType type = ItemType::ScriptRaw;
    std::string_view held = value;
    if (!value.empty() && value.front() == '"' && value.back() == '"') {
        type = ItemType::String;
        // A single quote character is its own front and back; the size test gives it an empty text
        // where the subtraction would wrap.
        held = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view{};
    } else if (!value.empty() && value.front() == '{' && value.back() == '}') {
        type = ItemType::ScriptList;
        held = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view{};
    }
    auto item = std::make_unique<EffectItemString>(nullptr, type, std::move(name));
    item->text = held;
    return item;
}

std::vector<ScriptSource> ScriptFileParser::splitScripts(std::string_view text, std::string_view baseName,
                                                         bool several) {
    std::vector<ScriptSource> scripts;
    // A plain file is one script under the base name, and "@" lines in it have no meaning.
    if (!several && !baseName.starts_with('@')) {
        scripts.push_back({std::string(baseName), std::string(text)});
        return scripts;
    }
    std::optional<std::string> open; // the name of the script whose text runs now
    std::size_t textStart = 0;
    // Ends the running section just before `end`. Text ahead of the first "@" line and sections
    // with an empty name yield no script. With the base name "@Pack", the section "A" becomes
    // "A@Pack"; with `several` it stays "A".
    auto close = [&](std::size_t end) {
        if (open && !open->empty())
            scripts.push_back(
                {*open + std::string(several ? "" : baseName), std::string(text.substr(textStart, end - textStart))});
    };
    for (std::size_t at = 0; at < text.size(); at = nextScriptLine(text, at)) {
        if (text[at] != '@') continue;
        // Has to come before `open` and `textStart` are replaced, since it still needs the name
        // and start of the previous section.
        close(at);
        std::string name(scriptLineAt(text, at).substr(1));
        System::trim(name);
        open = std::move(name);
        textStart = nextScriptLine(text, at);
    }
    // The last section has no "@" line after it, so the end of the text closes it.
    close(text.size());
    return scripts;
}

std::vector<ScriptSource> ScriptFileParser::loadScriptFile(const std::string& path, bool ansi, bool several) {
    try {
        const auto slash = path.rfind('/');
        std::string baseName = path.substr(slash == std::string::npos ? 0 : slash + 1);
        // Cuts at the last dot only, so "dir/a.b.txt" gives the base name "a.b".
        if (auto dot = baseName.rfind('.'); dot != std::string::npos) baseName.resize(dot);
        System::Handle file;
        System::File::open(file, path, System::File::Mode::Read);
        std::string bytes(static_cast<std::uint32_t>(System::File::getSize(file)), '\0');
        System::File::readBlock(file, bytes.data(), bytes.size());
        // Converted before the split, so that section names are converted along with the text.
        if (ansi) bytes = System::fromAnsiString(bytes);
        return splitScripts(bytes, several ? "" : baseName, several);
    } catch (...) {
        System::Log::warn("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\n%s",
                          System::exceptionText(std::current_exception()));
        // A failure at any step gives an empty list, so a caller can tell it from a file without
        // scripts only by the log.
        return {};
    }
}

} // namespace Effect
