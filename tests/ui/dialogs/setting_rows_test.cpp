// The row work of the settings dialogs on plain row lists, without a display: label moves and
// groups, the label suggestions, storing rows into definitions, the extension filter, a key taken
// from another command, and the colour space entry of a stored name.
#include "tests/foundation/data_folder.h"
#include "tests/foundation/language_scope.h"

#include "effect/menu_define_base.h"
#include "io/input_plugin.h"
#include "media/font_manager.h"
#include "ui/dialogs/display_color_setting_dialog.h"
#include "ui/dialogs/input_plugin_dialog.h"
#include "ui/dialogs/menu_define_dialog.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "ui/window/shortcut_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace setting_rows {

// The smallest definition type the dialog template can be built on here. storeRows writes back
// into these three fields, so the tests read results from them; hide is an int, where a hidden row
// stores 1 and a shown one 0.
struct Define {
    std::string label;
    int order = 0;
    int hide = 0;
};

using DefineDialog = Dialog::MenuDefineDialog<Define>;
using Row = DefineDialog::MenuDefineItem;
using List = DefineDialog::List;

// Rows named after their place, with these labels.
struct Rows {
    // defines gets its full size before the first row is made, because each row is handed the
    // address of its own element. Growing the vector afterwards could move the elements and leave
    // the rows pointing at freed memory, so it must keep its size for the life of this object.
    explicit Rows(const std::vector<std::string>& labels) : list(100, true), defines(labels.size()) {
        for (std::size_t index = 0; index < labels.size(); ++index)
            list.addRow(std::make_unique<Row>(std::to_string(index), labels[index], true, &defines[index]));
    }
    // Walks the view list, so the result follows moves. An empty label comes out as "-", which
    // keeps unlabelled rows easy to see in an expected list.
    std::vector<std::string> shownLabels() {
        std::vector<std::string> shown;
        for (Row* row : list.getItemViewList()) shown.push_back(row->label.empty() ? "-" : row->label);
        return shown;
    }
    // A row's name is its place at construction, so after a move the names tell which row went
    // where. Labels could not, since several rows share one.
    std::vector<std::string> shownNames() {
        std::vector<std::string> shown;
        for (Row* row : list.getItemViewList()) shown.push_back(row->name);
        return shown;
    }
    List list;
    std::vector<Define> defines;
};

// Each case lists the expected view order by original place. For "grouped", the labels are first
// met as B at 0, A at 1 and none at 3, so the groups come in that order, and inside a group the
// rows keep their order: 0 2, then 1 4, then 3 5.
TEST(MenuDefineRows, LabelMovesAndGroupsKeepTheRowsOrderWithinALabel) {
    struct Case {
        const char* name;
        std::function<void(List&)> action;
        std::vector<std::string> names;
    };
    // Labels by row: 0 B, 1 A, 2 B, 3 none, 4 A, 5 none.
    const Case cases[] = {
        {"grouped", [](List& list) { Dialog::groupRowsByLabel(list); }, {"0", "2", "1", "4", "3", "5"}},
        {"B to the top", [](List& list) { Dialog::moveLabelRowsToTop(list, "B"); }, {"0", "2", "1", "3", "4", "5"}},
        {"A to the top", [](List& list) { Dialog::moveLabelRowsToTop(list, "A"); }, {"1", "4", "0", "2", "3", "5"}},
        {"unlabelled to the bottom",
         [](List& list) { Dialog::moveLabelRowsToBottom(list, ""); },
         {"0", "1", "2", "4", "3", "5"}},
        {"unlabelled to the top",
         [](List& list) { Dialog::moveLabelRowsToTop(list, ""); },
         {"3", "5", "0", "1", "2", "4"}},
        {"B to the bottom",
         [](List& list) { Dialog::moveLabelRowsToBottom(list, "B"); },
         {"1", "3", "4", "5", "0", "2"}},
        {"a label no row has",
         [](List& list) { Dialog::moveLabelRowsToTop(list, "C"); },
         {"0", "1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        // The actions reorder the list in place, so every case needs newly built rows; otherwise a
        // case would start from the order the previous one left.
        Rows rows({"B", "A", "B", "", "A", ""});
        c.action(rows.list);
        EXPECT_EQ(rows.shownNames(), c.names) << c.name;
    }
}

// The group order is that of first appearance and not alphabetical: B stands in row 0 and
// therefore leads, A follows from row 1, and the unlabelled row, first met at place 3, ends last.
TEST(MenuDefineRows, GroupingBABNoneAGivesBBAANone) {
    Rows rows({"B", "A", "B", "", "A"});
    Dialog::groupRowsByLabel(rows.list);
    EXPECT_EQ(rows.shownLabels(), (std::vector<std::string>{"B", "B", "A", "A", "-"}));
}

// Rows without a label add no suggestion, and a label held by two rows appears once. The same
// vector is handed in again for later calls, so labels already in it must not be repeated.
TEST(MenuDefineRows, EachLabelIsSuggestedOnceAlsoAfterSeveralEdits) {
    Rows rows({"B", "A", "", "B", "A"});
    std::vector<std::string> suggestions;
    Dialog::addLabelSuggestions(rows.list, suggestions);
    EXPECT_EQ(suggestions, (std::vector<std::string>{"B", "A"}));
    // An edit gave a row a new label; the provider runs again at the next edit.
    rows.list.getItemList()[2]->label = "C";
    Dialog::addLabelSuggestions(rows.list, suggestions);
    Dialog::addLabelSuggestions(rows.list, suggestions);
    EXPECT_EQ(suggestions, (std::vector<std::string>{"B", "A", "C"}));
}

// The move turns the view into rows 2, 0, 1, and storing numbers them along that view, so
// definition 2 gets 0, definition 0 gets 1 and definition 1 gets 2.
TEST(MenuDefineRows, StoringRenumbersEveryRowFromZeroInViewOrderWithLabelAndHide) {
    Rows rows({"x", "", "y"});
    // The starting orders 10, 20 and 30 lie outside the 0 to 2 that storing gives, so a definition
    // that storing skipped would be noticed.
    for (std::size_t index = 0; index < rows.defines.size(); ++index)
        rows.defines[index].order = 10 + static_cast<int>(index) * 10;
    rows.list.moveItem(2, 0); // dragged to the top
    // getItemList keeps the order of creation while getItemViewList follows the move. Index 1 is
    // therefore still the second row made, and its edits arrive in defines[1].
    rows.list.getItemList()[1]->label = "z";
    rows.list.getItemList()[1]->visible = false;
    DefineDialog::storeRows(rows.list);
    EXPECT_EQ(rows.defines[2].order, 0);
    EXPECT_EQ(rows.defines[0].order, 1);
    EXPECT_EQ(rows.defines[1].order, 2);
    EXPECT_EQ(rows.defines[1].label, "z");
    EXPECT_EQ(rows.defines[1].hide, 1);
    EXPECT_EQ(rows.defines[0].hide, 0);

    // One row is already hidden at this point and the other two are not. All three must end
    // hidden, so the call sets the state and does not toggle it; storeRows then carries it into
    // the definitions.
    Dialog::setAllRowsVisible(rows.list, false);
    DefineDialog::storeRows(rows.list);
    for (const auto& define : rows.defines) EXPECT_EQ(define.hide, 1) << define.label;
}

// The labels show as the menus show them, in the user's language; on OK a label the user left as
// shown keeps its stored wording, one set to another row's shown label takes that row's stored
// wording (the same group in every language), any other text is stored as typed.
TEST(MenuDefineRows, LabelsShowTranslatedAndUnchangedOnesAreStoredInTheirOwnWording) {
    TestSupport::DataFolder data;
    TestSupport::LanguageScope language(data, "[Effect]\r\nぼかし=Blur\r\n色調整=Color\r\n");
    // The rows are built while the language is in force, since the labels are expected translated
    // as soon as the rows exist.
    Rows rows({"ぼかし", "色調整", "ぼかし", "自作", ""});
    EXPECT_EQ(rows.shownLabels(), (std::vector<std::string>{"Blur", "Color", "Blur", "自作", "-"}));
    // Row 0 is left alone and goes back to its stored wording. "Tone" is no row's shown label and
    // is stored as typed. Row 2 takes "Color", which row 1 showed until this edit, and still gets
    // row 1's stored wording, so the match cannot rest on what the rows show now.
    rows.list.getItemList()[1]->label = "Tone";
    rows.list.getItemList()[2]->label = "Color"; // picked from the suggestions
    rows.list.getItemList()[3]->label = "";
    DefineDialog::storeRows(rows.list);
    std::vector<std::string> stored;
    for (const auto& define : rows.defines) stored.push_back(define.label);
    EXPECT_EQ(stored, (std::vector<std::string>{"ぼかし", "Tone", "色調整", "", ""}));
}

// Letters, digits, comma, underscore and hyphen stay, and the rest is dropped without a
// replacement. ".MP4, Avi" loses the dot and the space and becomes "mp4,avi". A semicolon does not
// count as a separator, so " . ; *" leaves nothing.
TEST(InputPluginRows, TheExtensionFilterKeepsTheAllowedCharactersLowerCased) {
    const std::pair<std::string, std::string> cases[] = {
        {".MP4, Avi", "mp4,avi"}, {"mkv", "mkv"}, {"a_b-c,D9", "a_b-c,d9"},
        {"動画.mov", "mov"},      {" . ; *", ""}, {"", ""},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(Dialog::filterExtensionText(typed), kept) << typed;
}

// A reader with nothing but a file filter, which is where the row takes its default extensions
// from: "*.MP4;*.mov" becomes "mp4,mov". openFile returns a null pointer, as no test here opens a
// file.
class StubReader : public Plugin::InputPlugin {
public:
    StubReader() : InputPlugin("stub", {{"Movie (*.MP4;*.mov)", "*.MP4;*.mov"}}, "", 0) {}
    std::shared_ptr<Plugin::InputFile> openFile(const std::string&, unsigned) override { return {}; }
};

// One row goes through all three inputs in turn. The first leaves "mp4,avi"; the empty text must
// then bring back the plugin's "mp4,mov" and not keep the previous entry. The last text has no
// allowed character, so it filters down to empty and ends the same way.
TEST(InputPluginRows, AnEmptiedOrRefusedCellGivesThePluginsDefaultList) {
    StubReader reader;
    Dialog::InputPluginDialog::InputPluginItem row(reader);
    EXPECT_EQ(row.extText, "mp4,mov");
    Dialog::DialogItemText editor("", "", false);
    for (const char* typed : {".MP4, Avi", "", "・。"}) {
        editor.text = typed;
        row.storeEditor(1, editor);
        EXPECT_EQ(row.extText, std::string(typed) == ".MP4, Avi" ? "mp4,avi" : "mp4,mov") << typed;
    }
}

// Code 0x4053 reads as Ctrl+S, 0x2E as Delete and 0 as no key. owned keeps the items alive while
// rows holds the plain pointers that releaseKeyElsewhere works on.
TEST(ShortcutRows, AKeyEnteredInOneRowLeavesEveryOtherRowHoldingIt) {
    std::vector<Window::Shortcut> commands(4);
    const int codes[] = {0x4053, 0x4053, 0x2E, 0};
    std::vector<std::unique_ptr<Dialog::ShortcutKeyDialog::ShortcutItem>> owned;
    std::vector<Dialog::ShortcutKeyDialog::ShortcutItem*> rows;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        owned.push_back(std::make_unique<Dialog::ShortcutKeyDialog::ShortcutItem>(
            commands[index], "c" + std::to_string(index), codes[index]));
        rows.push_back(owned.back().get());
    }
    // Row 3 takes Delete: row 2 loses it, shown as an empty cell.
    rows[3]->setCode(0x2E);
    // The row passed second keeps its key. Any other row with the same code is set to 0 and
    // returned, so a caller can tell which rows changed.
    auto released = Dialog::releaseKeyElsewhere(rows, *rows[3]);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], rows[2]);
    EXPECT_EQ(rows[2]->code, 0);
    EXPECT_EQ(rows[2]->getText(1), "");
    EXPECT_EQ(rows[3]->getText(1), "Delete");
    // Row 0 holds Ctrl+S with row 1: row 1 loses it.
    released = Dialog::releaseKeyElsewhere(rows, *rows[0]);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(rows[1]->code, 0);
    EXPECT_EQ(rows[0]->getText(1), "Ctrl+S");
    // No key takes nothing away.
    EXPECT_TRUE(Dialog::releaseKeyElsewhere(rows, *rows[1]).empty());
    // Rows 1 and 2 both hold 0 by now. If 0 were compared like a key, row 2 would have been
    // returned as another holder of it.
    EXPECT_EQ(rows[2]->code, 0);
}

// The defaults are 0x404E, 0x75 and 0x75. Row 0 takes the first and row 1 the second; row 2 finds
// its default already given to an earlier command and ends with no key, shown as an empty cell.
TEST(ShortcutRows, ResettingEveryRowGivesEachDefaultKeyToTheEarliestCommand) {
    std::vector<Window::Shortcut> commands(3);
    commands[0].defaultCode = 0x404E;
    commands[1].defaultCode = 0x75; // F6, also the third command's default
    commands[2].defaultCode = 0x75;
    // Row 2 starts with the key that is row 0's default, so a reset must also take away keys held
    // before it, not only settle the clash between defaults.
    const int codes[] = {0x2E, 0, 0x404E};
    std::vector<std::unique_ptr<Dialog::ShortcutKeyDialog::ShortcutItem>> owned;
    std::vector<Dialog::ShortcutKeyDialog::ShortcutItem*> rows;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        owned.push_back(std::make_unique<Dialog::ShortcutKeyDialog::ShortcutItem>(
            commands[index], "c" + std::to_string(index), codes[index]));
        rows.push_back(owned.back().get());
    }
    Dialog::resetAllKeys(rows);
    EXPECT_EQ(rows[0]->code, 0x404E);
    EXPECT_EQ(rows[1]->code, 0x75);
    EXPECT_EQ(rows[2]->code, 0);
    EXPECT_EQ(rows[2]->getText(1), "");
}

// Entry 0 is the automatic one, so a found name gives its index plus one: "BT.709" at index 1
// gives 2. The comparison minds upper and lower case, which is why "bt.709" falls back to 0.
TEST(DisplayColorRows, AnEmptyOrUnknownColourSpaceOpensOnAutomatic) {
    const std::vector<std::string> names = {"BT.601", "BT.709"};
    const std::pair<std::string, int> cases[] = {{"", 0}, {"BT.601", 1}, {"BT.709", 2}, {"BT.2020", 0}, {"bt.709", 0}};
    for (const auto& [stored, entry] : cases) EXPECT_EQ(Dialog::colorSpaceEntry(names, stored), entry) << stored;
}

// The main ini's sections as the menu definitions see them.
class MemoryStore : public Menu::MenuSettingStore {
public:
    // The map is keyed by section and key together, so this scans for any entry of the section. A
    // section therefore exists only while it holds at least one value.
    bool hasSection(std::string_view section) const override {
        for (const auto& [key, value] : values)
            if (key.first == section) return true;
        return false;
    }
    // An absent key gives nullopt, which a caller can tell from a key stored with an empty value.
    std::optional<std::string> getValue(std::string_view section, std::string_view key) const override {
        const auto found = values.find({std::string(section), std::string(key)});
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void setValue(std::string_view section, std::string_view key, std::string_view value) override {
        values[{std::string(section), std::string(key)}] = std::string(value);
    }
    std::map<std::pair<std::string, std::string>, std::string> values;
};

// Builds a new list on each call, so both font managers in the test below register the same three
// families.
std::vector<Media::FontFace> faces() {
    std::vector<Media::FontFace> list;
    for (const char* name : {"Alpha Sans", "Beta Serif", "Gamma Mono"}) list.push_back({{{"en", name}}, true, 400});
    return list;
}

TEST(FontMenuSettings, AFontHiddenMovedAndLabelledIsStillSoAfterARestart) {
    MemoryStore store;
    {
        // This manager lives only inside the block. The second one starts from the defaults, and
        // the store is all that passes from one to the other, as over a restart.
        Media::FontManager fonts;
        fonts.registerFont(faces(), "en");
        Dialog::FontMenuDialog::loadSettings(store, fonts);
        // find returns a pointer to const, so the cast is needed to change the define in place, as
        // an edit in the dialog would.
        auto* gamma = const_cast<Media::FontDefine*>(fonts.find("Gamma Mono"));
        ASSERT_NE(gamma, nullptr);
        gamma->order = -1; // moved to the top
        gamma->hide = true;
        gamma->label = "等幅";
        Dialog::FontMenuDialog::saveSettings(store, fonts);
    }
    EXPECT_EQ(store.values.at({"Font.Gamma Mono", "hide"}), "1");
    Media::FontManager fonts;
    fonts.registerFont(faces(), "en");
    // The pointer is taken before the settings are loaded and read after, so loadSettings has to
    // update the registered define itself and must not put a new one in its place.
    const auto* gamma = fonts.find("Gamma Mono");
    ASSERT_NE(gamma, nullptr);
    EXPECT_FALSE(gamma->hide) << "the default before the settings are read";
    Dialog::FontMenuDialog::loadSettings(store, fonts);
    EXPECT_TRUE(gamma->hide);
    EXPECT_EQ(gamma->label, "等幅");
    EXPECT_EQ(fonts.getFontListByOrder().front(), gamma);
    // A damaged number keeps the default.
    store.values[{"Font.Alpha Sans", "order"}] = "x1";
    // This is the order in force after the first load. "x1" is no number, so the second load must
    // leave exactly this value.
    const int before = fonts.find("Alpha Sans")->order;
    Dialog::FontMenuDialog::loadSettings(store, fonts);
    EXPECT_EQ(fonts.find("Alpha Sans")->order, before);
}

} // namespace setting_rows
