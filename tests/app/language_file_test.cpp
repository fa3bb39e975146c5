// The English language file that comes with the program, against every text the program can show:
// the names, item names and choices of the built-in effects and movements as the registry holds
// them, and every Japanese string literal of the program's sources (menus, dialogs, panels,
// tooltips, messages), each looked up in the table its call uses where the call tells. A text
// the file lacks fails the test with its place, so that no new text lands untranslated. The sources
// are read from the whole tree, whatever folder a file moves to.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "foundation/ini_file.h"
#include "foundation/main_ini.h"
#include "foundation/translate_service.h"
#include "platform/text/utf8.h"
#include "tests/captured_log.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Translate::Table;

// The explorer panels are titled "メディアエクスプローラー:<n>"; the file lists the titles of the
// first few ("ExplorerWindowNum" is rarely above a few).
constexpr const char* explorerTitle = "メディアエクスプローラー:";
constexpr int listedExplorerTitles = 9;

// Texts in the sources that the program never shows, so the language file leaves them out.
const std::map<std::string, std::string> untranslated{
    {"<@メイリオ>", "a text tag the text window inserts into the user's text: it names a font family"},
    {explorerTitle, "the start of the explorer panels' titles, which are looked up whole"},
    {"音声付き", "a hidden item of the movie source: stored in projects, never shown"},
};

struct Need {
    std::optional<Table> table; // none: any table will do, the call does not name one
    std::string text;
    std::string place;
};

bool isJapanese(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// Bytes that are no UTF-8 text (a file signature) hold no Japanese either.
bool holdsJapanese(std::string_view text) {
    bool found = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = Platform::Text::decodeUtf8(text, i, c);
        if (length == 0) return false;
        found = found || isJapanese(c);
        i += length;
    }
    return found;
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A string literal of a source file: where it stands (its prefix included) and its text with the
// escapes read.
struct Literal {
    std::size_t begin = 0;
    std::size_t end = 0;
    int line = 0;
    std::string text;
};

// The file with its comments and the insides of its literals blanked (offsets kept), and its
// string literals, adjacent ones joined as the compiler joins them.
struct ScannedSource {
    std::string code;
    std::vector<Literal> literals;
};

std::string readEscapes(std::string_view body) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const char c = body[++i];
        switch (c) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '0': text += '\0'; break;
        case 'x': {
            std::size_t end = i + 1;
            while (end < body.size() && std::isxdigit(static_cast<unsigned char>(body[end]))) ++end;
            text += static_cast<char>(std::stoi(std::string(body.substr(i + 1, end - i - 1)), nullptr, 16));
            i = end - 1;
            break;
        }
        default: text += c; break; // \" \' \\ \?
        }
    }
    return text;
}

ScannedSource scanSource(const std::string& text) {
    ScannedSource scanned{text, {}};
    std::string& code = scanned.code;
    const auto blank = [&code](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n') code[k] = ' ';
    };
    int line = 1;
    const auto countLines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < text.size(); ++k) line += text[k] == '\n';
    };
    std::vector<Literal> pieces;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
            blank(i, end);
            countLines(i, end);
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number with its digit separators, which are no character literals.
            while (i < text.size() && (isIdentifierChar(text[i]) || text[i] == '.' || text[i] == '\'')) ++i;
        } else if (isIdentifierChar(c) || c == '"' || c == '\'') {
            std::size_t start = i;
            while (i < text.size() && isIdentifierChar(text[i])) ++i;
            const std::string_view word(text.data() + start, i - start);
            if (i == text.size() || (text[i] != '"' && text[i] != '\'')) continue;
            const bool prefix = word.empty() || word == "u8" || word == "u" || word == "U" || word == "L";
            const bool raw = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (!prefix && !raw) continue;
            Literal literal;
            literal.begin = start;
            literal.line = line;
            if (raw) {
                const std::size_t open = text.find('(', i);
                const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = text.find(close, open);
                literal.text = text.substr(open + 1, end - open - 1);
                literal.end = end + close.size();
            } else {
                const char quote = text[i];
                std::size_t end = i + 1;
                while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
                literal.text = readEscapes(std::string_view(text).substr(i + 1, end - i - 1));
                literal.end = end + 1;
                if (quote == '\'') literal.text.clear(); // a character, never a text
            }
            const std::size_t next = literal.end;
            blank(i + 1, next - 1); // the quotes stay: they tell where adjacent literals meet
            countLines(i, next);
            if (text[i] == '"' || raw) pieces.push_back(std::move(literal));
            i = next;
        } else {
            line += c == '\n';
            ++i;
        }
    }
    for (auto& piece : pieces) {
        const bool adjacent =
            !scanned.literals.empty() && code.find_first_not_of(" \t\r\n", scanned.literals.back().end) == piece.begin;
        if (adjacent) {
            scanned.literals.back().text += piece.text;
            scanned.literals.back().end = piece.end;
        } else {
            scanned.literals.push_back(std::move(piece));
        }
    }
    return scanned;
}

std::optional<Table> tableNamed(std::string_view name) {
    for (std::size_t t = 0; t < Translate::tableCount; ++t)
        if (name == Translate::tableName(static_cast<Table>(t))) return static_cast<Table>(t);
    return std::nullopt;
}

// Whether the call enclosing the literal hands it to the translation service (or one of the small
// helpers around it), and which table the text is looked up in when the call or the assignment
// tells.
struct Lookup {
    bool translated = false;
    std::optional<Table> table;
};

// The table behind the calls of the menus, dialogs, tips and message boxes that look their texts up
// themselves.
std::optional<Table> tableOfShowingCall(const std::string& callee, const std::string& name) {
    if (name == "insertItem") return Table::Menu;
    if (name.starts_with("addItem") || name == "addColumn" || name == "addSwitch" || name == "addNameField" ||
        name == "addLevels")
        return Table::Dialog;
    if (name == "showError" || name == "postError" || name == "askOkCancel" || name == "showWarning" ||
        name == "showTip" || name == "showAtCursor" || callee.ends_with("ToolTips::show"))
        return Table::Message;
    return std::nullopt;
}

// The table of a literal assigned to a tip or a dialog's title.
std::optional<Table> tableOfAssignment(const std::string& code, std::size_t literalBegin) {
    const std::size_t equals = code.find_last_not_of(" \t\r\n", literalBegin - 1);
    if (equals == std::string::npos || equals == 0 || code[equals] != '=') return std::nullopt;
    // "==", "<=", "+=" and the like are no assignments of a text.
    if (const char before = code[equals - 1]; !isIdentifierChar(before) && before != ' ') return std::nullopt;
    const std::size_t end = code.find_last_not_of(" ", equals - 1);
    std::size_t begin = end + 1;
    while (begin > 0 && isIdentifierChar(code[begin - 1])) --begin;
    const std::string target = code.substr(begin, end + 1 - begin);
    if (target.ends_with("ToolTipText") || target == "toolTipText") return Table::Message;
    if (target == "title") return Table::Dialog;
    return std::nullopt;
}

Lookup lookupOfCall(const std::string& code, std::size_t literalBegin) {
    if (const auto table = tableOfAssignment(code, literalBegin)) return {false, table};
    int depth = 0;
    std::size_t open = literalBegin;
    while (open-- > 0) {
        const char c = code[open];
        if (c == ')' || c == ']' || c == '}') ++depth;
        if (c == '(' || c == '[' || c == '{') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ';' && depth == 0) return {};
    }
    if (open == std::string::npos || code[open] != '(') return {};
    std::size_t end = code.find_last_not_of(" \t\r\n", open - 1);
    if (end == std::string::npos) return {};
    std::size_t begin = end + 1;
    while (begin > 0 && (isIdentifierChar(code[begin - 1]) || code[begin - 1] == ':')) --begin;
    const std::string callee = code.substr(begin, end + 1 - begin);
    const std::string name = callee.substr(callee.rfind(':') == std::string::npos ? 0 : callee.rfind(':') + 1);
    if (name == "translate" || name == "lookup") {
        const std::string arguments = code.substr(open + 1, literalBegin - open - 1);
        const std::size_t table = arguments.find("Table::");
        if (table == std::string::npos) return {};
        std::size_t nameEnd = table + 7;
        while (nameEnd < arguments.size() && isIdentifierChar(arguments[nameEnd])) ++nameEnd;
        return {true, tableNamed(std::string_view(arguments).substr(table + 7, nameEnd - table - 7))};
    }
    if (name == "dialogText") return {true, Table::Dialog};
    if (name == "translateMenu" || name == "translateString") return {true, Table::Menu};
    if (name == "listRowMessage") return {true, Table::Message};
    // Edit's names ("Name") and Effect's ("Effect") share the name; a call inside either namespace
    // leaves it out.
    if (name == "translateName") {
        if (callee.starts_with("Edit::")) return {true, Table::Name};
        if (callee.starts_with("Effect::")) return {true, Table::Effect};
        return {true, std::nullopt};
    }
    return {false, tableOfShowingCall(callee, name)};
}

bool isBuildFolder(const fs::path& folder) { return fs::exists(folder / "CMakeCache.txt"); }

// Every Japanese literal of the program's sources, and every literal handed to the translation service.
std::vector<Need> sourceTexts(const fs::path& root) {
    // Tests, benches and build tools show nothing to the program's user.
    const std::set<std::string> skipped{"tests", "bench", "tools", "cmake", "resources", "shaders"};
    std::vector<Need> needs;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path& path = entry->path();
        const std::string name = path.filename().string();
        if (entry->is_directory()) {
            const bool top = entry.depth() == 0;
            if (name.starts_with(".") || (top && skipped.count(name)) || isBuildFolder(path))
                entry.disable_recursion_pending();
            continue;
        }
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        const std::string relative = fs::relative(path, root).string();
        const ScannedSource scanned = scanSource(TestSupport::readFile(path));
        for (const Literal& literal : scanned.literals) {
            const Lookup lookup = lookupOfCall(scanned.code, literal.begin);
            if (literal.text.empty() || (!lookup.translated && !holdsJapanese(literal.text))) continue;
            needs.push_back({lookup.table, literal.text, relative + ":" + std::to_string(literal.line)});
        }
    }
    return needs;
}

// What the registry shows: the effects' names, menu folders, item names, choices and the texts
// items show in place of a value; the movements' names. Texts without Japanese ("X", "Type1",
// "---") read the same in English.
std::vector<Need> registryTexts(const Effect::EffectService& registry) {
    std::vector<Need> needs;
    const auto add = [&needs](const std::string& text, const std::string& place) {
        if (holdsJapanese(text)) needs.push_back({Table::Effect, text, place});
    };
    const auto addList = [&add](const System::ChoiceList* list, const std::string& place) {
        if (!list) return;
        for (const auto& [value, label] : list->labels) add(*label, place + " choice " + std::to_string(value));
    };
    for (const auto& [key, define] : registry.effectMap) {
        const Effect::EffectBase& effect = *define.prototype;
        const std::string place = "effect " + key;
        add(effect.name ? effect.name : "", place);
        add(effect.label ? effect.label : "", place + " folder");
        for (const Effect::EffectItem* item : effect.items) {
            if (item->typeCode == Effect::ItemType::HiddenInteger) continue;
            const std::string itemPlace = place + " item " + item->name;
            add(item->name, itemPlace);
            // Font families are the system's own names.
            if (item->typeCode == Effect::ItemType::FontSelect) continue;
            if (auto* select = dynamic_cast<const Effect::EffectItemSelect*>(item)) addList(select->list, itemPlace);
            if (auto* figure = dynamic_cast<const Effect::EffectItemFigureSelect*>(item))
                addList(figure->figures, itemPlace);
            if (auto* number = dynamic_cast<const Effect::EffectItemNumber*>(item))
                add(number->zeroLabel() ? number->zeroLabel() : "", itemPlace + " zero");
            if (auto* integer = dynamic_cast<const Effect::EffectItemInteger*>(item))
                add(integer->zeroLabel ? integer->zeroLabel : "", itemPlace + " zero");
            if (auto* file = dynamic_cast<const Effect::EffectItemFile*>(item))
                add(file->emptyText ? file->emptyText : "", itemPlace + " empty");
        }
    }
    for (const auto& [key, define] : registry.movementMap)
        add(define.movement->name ? define.movement->name : "", "movement " + key);
    return needs;
}

// The service with the English file active, as a user who chose it has it.
class EnglishService {
public:
    EnglishService() {
        data_.write("lumora2.ini", "[Translate]\r\nLanguage=English\r\n");
        Setting::MainIni::acquire().loadFile(data_.file("lumora2.ini"));
        service_ = &Translate::TranslateService::acquire();
    }
    ~EnglishService() {
        Translate::TranslateService::release();
        Setting::MainIni::release();
    }
    EnglishService(const EnglishService&) = delete;
    EnglishService& operator=(const EnglishService&) = delete;

    // The lookup answers the very text it was given when the table lacks it.
    bool has(Table table, const std::string& text) const { return &service_->lookup(table, text) != &text; }
    bool hasAnywhere(const std::string& text) const {
        for (std::size_t t = 0; t < Translate::tableCount; ++t)
            if (has(static_cast<Table>(t), text)) return true;
        return false;
    }
    const Translate::TranslateService& service() const { return *service_; }

private:
    TestSupport::DataFolder data_;
    Translate::TranslateService* service_ = nullptr;
};

// The line the file would need, with its section, for the failure message.
std::string missingLine(const Need& need) {
    std::string key = need.text;
    System::replaceAll(key, "\n", "\\n");
    const std::string section = need.table ? Translate::tableName(*need.table) : "any section";
    return "[" + section + "] " + key + "=   (" + need.place + ")\n";
}

fs::path sourceRoot() {
    const char* source = std::getenv("LUMORA2_TEST_SOURCE");
    return source ? fs::path(source) : fs::path();
}

class EnglishLanguageFile : public BuiltinTest::Registry {};

TEST_F(EnglishLanguageFile, HoldsEveryTextTheProgramShows) {
    ASSERT_FALSE(sourceRoot().empty()) << "LUMORA2_TEST_SOURCE";
    std::vector<Need> needs = sourceTexts(sourceRoot());
    ASSERT_GT(needs.size(), 500u) << "the sources were not found under " << sourceRoot();
    const std::vector<Need> registry = registryTexts(*service);
    ASSERT_GT(registry.size(), 500u);
    needs.insert(needs.end(), registry.begin(), registry.end());
    for (int number = 1; number <= listedExplorerTitles; ++number)
        needs.push_back({Table::Menu, explorerTitle + std::to_string(number), "explorer panel title"});
    // The ready-made time-control curves beside the program, which the preset menu lists by name.
    const auto presets = Effect::loadMovementParamsFile(System::FileName::expandPath("%AppInstall%/preset.params"));
    ASSERT_FALSE(presets.empty()) << "the presets are not beside the program";
    for (const auto& [name, values] : presets) needs.push_back({Table::Menu, name, "preset.params"});

    TestSupport::CapturedLog log;
    EnglishService english;
    EXPECT_EQ(english.service().language(), "English");
    ASSERT_TRUE(Translate::isTranslationActive()) << "the file is not beside the program";
    // A translation whose conversions differ from its source text's is refused with a warning.
    for (const auto& warning : log.texts("WARN")) ADD_FAILURE() << warning;

    std::string missing;
    std::set<std::string> reported;
    for (const Need& need : needs) {
        if (untranslated.count(need.text)) continue;
        const bool found = need.table ? english.has(*need.table, need.text) : english.hasAnywhere(need.text);
        if (!found && reported.insert(missingLine(need)).second) missing += missingLine(need);
    }
    EXPECT_TRUE(missing.empty()) << "English.lml2 lacks these texts:\n" << missing;
}

// Every translation is English: a Japanese character left in one would reach the user as it is.
TEST(EnglishLanguageFileText, TranslatesIntoEnglishOnly) {
    const std::string path = System::FileName::expandPath("%AppInstall%/Language/English.lml2");
    System::IniFile document;
    document.loadFile(path);
    int entries = 0;
    for (std::size_t t = 0; t < Translate::tableCount; ++t) {
        const char* section = Translate::tableName(static_cast<Table>(t));
        for (const auto& [key, value] : document.getSection(section)) {
            ++entries;
            EXPECT_FALSE(holdsJapanese(value.toString())) << "[" << section << "] " << key << "=" << value.toString();
        }
    }
    EXPECT_GT(entries, 500) << path;
}

} // namespace
