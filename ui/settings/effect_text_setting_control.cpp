/*
 * Edits the text of one bound item and writes changes back to it through undoable update sections.
 * setTarget and clearTarget fill or empty the editor, and typing, tag insertion and file drops end
 * in applyText. Ctrl+Space looks for the tag around the caret, selects a field of its parameter
 * and opens a font or colour menu, or else the tag menu. A font or colour choice returns through
 * replaceSelection and insertTag. Undo and redo work the other way: they change the item, and
 * refreshFromItem copies its text into the editor.
 */
#include "ui/settings/effect_text_setting_control.h"

#include "effect/effect_base.h"
#include "effect/effect_item_text.h"
#include "effect/effect_service.h"
#include "effect/palette_manager.h"
#include "foundation/color.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "media/direct2d_service.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/window/brush_set.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <regex>

namespace Component {
namespace {

constexpr unsigned completeKey = 0x20;
// handleKey compares these with the code the shortcut table returns for a key, so the undo and
// redo keys themselves are not fixed here.
constexpr int textWindowUndoCode = 0x405A;
constexpr int textWindowRedoCode = 0x605A;

// A tag whose parameter the insertion selects: the letter after "<" is one of these.
bool isParameterTagText(const std::string& text) {
    // Every tag in tagTable matches. A bare value such as ff0000 does not, which makes insertTag
    // select the whole of it.
    static const std::regex pattern("^<[#@srwcp?].*>$");
    return std::regex_match(text, pattern);
}

// The cast matters where char is signed: bytes of multibyte UTF-8 characters would be negative
// there and pass for control bytes.
bool isTagControlByte(char c) { return static_cast<unsigned char>(c) < 32; }

} // namespace

// Only the first effect is looked at, so a text source further down the chain gives an empty
// target. The item is a raw pointer taken from the effect, and the shared pointers returned with
// it keep the object and effect alive while it is bound.
TextTarget findTextTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!object || object->effects.empty()) return {};
    const auto& first = object->effects.front();
    if (!first || first->kind != Effect::EffectKind::TextSource) return {};
    for (auto* item : first->items)
        if (item->typeCode == Effect::ItemType::Text)
            if (auto* text = dynamic_cast<Effect::EffectItemText*>(item)) return {object, first, text};
    return {};
}

TagField findTagField(const std::string& text, int first, int last, int cursor) {
    // Starts with the whole parameter as field 0 and cuts it at commas. In "<#ff,00>" the
    // parameter is bytes 2 to 6 and the comma is byte 4. A cursor at 4 gives start 2, end 4, index
    // 0; a cursor at 5 gives start 5, end 7, index 1.
    TagField field{first, last + 1, 0};
    for (int k = first; k <= last && k < static_cast<int>(text.size()); ++k) {
        if (text[static_cast<std::size_t>(k)] != ',') continue;
        // The second test passes over an empty field: a cursor in front of a comma that opens the
        // parameter ends up in field 1.
        if (cursor <= k && k > field.start) {
            field.end = k;
            return field;
        }
        field.start = k + 1;
        ++field.index;
    }
    return field;
}

const std::vector<EffectTextSettingControl::TagEntry>& EffectTextSettingControl::tagTable() {
    static const std::vector<TagEntry> table{
        {"色変更(&C)", "<#ffffff>", "<#>"},         {"サイズ変更(&S)", "<s40>", "<s>"},
        {"フォント変更(&F)", "<@メイリオ>", "<@>"}, {"表示速度変更(&R)", "<r8>", "<r>"},
        {"表示ウェイト(&W)", "<w2>", ""},           {"表示クリア(&E)", "<c2>", ""},
        {"座標指定(&P)", "<p+0,+0>", ""},
    };
    return table;
}

EffectTextSettingControl::EffectTextSettingControl(Window::WindowControl& parent, Edit::EditService& editService,
                                                   const Effect::EffectFacts& effectFacts, int x, int width)
    : EditControl(parent, x, width), edit(editService), facts(effectFacts) {
    backgroundBrush = Window::BrushSet::grouping;
    setInputFilter(L"[^\uFE00-\uFE0F]"); // variation selectors are dropped
    enabled = false; // until it has a target
    dropTarget = true;
    // Edits made in the base editor reach the item through this callback; the tag and drop
    // routines call applyText through commitInsert.
    changeCallback = [this](Control::EditControl&) { applyText(); };
    keyCallback = [this](unsigned key) { return procKey(key); };
}

EffectTextSettingControl::~EffectTextSettingControl() { menuItems_.close(); }

void EffectTextSettingControl::refreshView() {
    updateLayout();
    updateScroll();
    procPaint();
}

bool EffectTextSettingControl::setTarget(const std::shared_ptr<Edit::Object>& object,
                                         const std::shared_ptr<Effect::EffectBase>& effect,
                                         Effect::EffectItemText* item) {
    TextTarget next{object, effect, item};
    // Binding the same item again changes nothing, so the caret and selection survive a repeated
    // focus event.
    if (next == target) return false;
    target = std::move(next);
    text = item ? item->text : std::string();
    // Positions in the old text may lie past the end of the new one, so they are reset before the
    // layout is updated.
    caret = 0;
    anchor = 0;
    selectionStart = selectionEnd = 0;
    updateLayout();
    updateScroll();
    enabled = true;
    procPaint();
    return true;
}

bool EffectTextSettingControl::clearTarget() {
    if (!target.item) return false;
    // The target goes before the text, so an applyText call from here on returns at once and
    // cannot write the emptied text into the item.
    target = {};
    text.clear();
    caret = anchor = 0;
    selectionStart = selectionEnd = 0;
    updateLayout();
    updateScroll();
    enabled = false;
    procPaint();
    return true;
}

void EffectTextSettingControl::applyText() {
    // Equal text ends here, so a call without a real change opens no section and adds no undo
    // step.
    if (!target.item || target.item->text == text) return;
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = target.object;
    // The setting panel's text row shows the same item.
    section.refreshSettingValues = true;
    if (auto* undo = edit.undoService) {
        if (!section.commitUndo) undo->beginStep(section);
        // Recorded while the item still holds the old text, which is the state an undo has to
        // bring back.
        undo->addEffectUpdate(target.effect);
    }
    target.item->text = text;
    // Called after the assignment, so the effect reacts to the new text, and before the section
    // ends.
    target.effect->notifyItemChanged(&section, target.object.get(), target.effect, *target.item, facts);
    edit.endUpdateSection(section);
}

void EffectTextSettingControl::refreshFromItem() {
    if (!target.item) return;
    if (!target.object || target.object->layer < 0) {
        clearTarget();
        return;
    }
    const auto& chain = target.object->effects;
    // The target's shared pointer keeps an effect alive after it has left the object's chain, so a
    // valid pointer is no proof that the effect is still in use.
    if (std::find(chain.begin(), chain.end(), target.effect) == chain.end()) {
        clearTarget();
        return;
    }
    if (text != target.item->text) text = target.item->text;
    refreshView();
}

// Puts the tag at the caret, or around the selection when there is closing text. With "b" selected
// in "abc", "<s40>" and "<s>" give "a<s40>b<s>c", and the 40 at bytes 3 to 5 (end exclusive) is
// left selected for typing over.
void EffectTextSettingControl::insertTag(const std::string& tag, const std::string& closeText) {
    int c = caret;
    if (hasSelection()) {
        const int start = selectionStart;
        const int end = selectionEnd;
        selectionStart = selectionEnd = 0;
        if (!closeText.empty()) {
            // The closing text goes in first, at the far end, so `start` is still right for the
            // opening tag.
            caret = end;
            insertText(closeText);
        }
        c = start;
    }
    caret = c;
    const int before = length;
    insertText(tag);
    // Measured from the editor's length, so the selection fits what was really inserted.
    const int inserted = length - before;
    anchor = c;
    if (isParameterTagText(tag) && inserted >= 3) {
        caret = anchor = c + 2;
        // Skips "<" and the tag letter, and stops before ">".
        selectionStart = c + 2;
        selectionEnd = c + inserted - 1;
    } else {
        caret = c;
        selectionStart = c;
        selectionEnd = c + inserted;
    }
    commitInsert();
}

bool EffectTextSettingControl::findTagAtCursor(int& start, int& end) const {
    const int n = length;
    const int cursor = caret;
    if (n == 0) return false;
    if (cursor < n && text[static_cast<std::size_t>(cursor)] == '<') return false;
    // A caret at the end of the text has no byte under it, so the scan starts on the last one.
    // Bytewise steps are enough because "<" and ">" do not occur inside a multibyte UTF-8
    // character.
    int i = std::min(cursor, n - 1);
    for (;; --i) {
        const char c = text[static_cast<std::size_t>(i)];
        // A ">" under the caret still belongs to the tag it closes, while one further left means
        // the caret is past that tag. In "a<s40>b" a caret at 3 or 5 finds 1 and 5; a caret at 6
        // finds nothing. Control bytes stop the scan, so a tag cannot span lines.
        if (c == '<' || isTagControlByte(c) || (c == '>' && i != cursor) || i == 0) break;
    }
    if (text[static_cast<std::size_t>(i)] != '<') return false;
    if (cursor >= n) return false;
    int j = cursor;
    for (;; ++j) {
        const char c = text[static_cast<std::size_t>(j)];
        if (c == '>' || isTagControlByte(c) || (c == '<' && j != cursor) || j == n - 1) break;
    }
    if (text[static_cast<std::size_t>(j)] != '>') return false;
    start = i;
    end = j;
    return true;
}

bool EffectTextSettingControl::selectField(const TagField& field) {
    selectionStart = std::min(field.start, field.end);
    selectionEnd = field.end;
    anchor = selectionStart;
    caret = selectionEnd;
    updateScroll();
    procPaint();
    hidePointer();
    return true;
}

bool EffectTextSettingControl::selectFontField(int first, int last, int field) {
    const TagField found = findTagField(text, first, last, caret);
    // Tested before the selection changes, so a refusal leaves the editor as it was and handleKey
    // opens the tag menu instead.
    if (found.index != field) return false;
    selectField(found);
    showFontMenu();
    return true;
}

bool EffectTextSettingControl::selectColorField(int first, int last) {
    const TagField found = findTagField(text, first, last, caret);
    if (found.index > 1) return false;
    selectField(found);
    showColorMenu();
    return true;
}

void EffectTextSettingControl::replaceSelection(const std::string& value) {
    // Runs when a menu item is chosen, so both the target and the selection are checked again.
    if (!target.item || !hasSelection()) return;
    const int start = selectionStart;
    const int end = selectionEnd;
    selectionStart = selectionEnd = 0;
    deleteRange(start, end);
    caret = anchor = start;
    // With the selection gone, insertTag inserts at the caret and commits. Choosing ff0000 for the
    // selected part of "<#ffffff>" leaves "<#>" for a moment, then "<#ff0000>" with the new value
    // selected.
    insertTag(value, {});
}

void EffectTextSettingControl::showFontMenu() {
    // Set before the service check, so it records the menu asked for even when none can open.
    lastMenu = MenuKind::Fonts;
    if (!Media::Direct2DService::exists()) return;
    Window::PopupMenu menu;
    Menu::buildFontMenu(menu, Media::Direct2DService::get(),
                        menuItems_([this](const Media::FontDefine& font) { replaceSelection(font.name); }),
                        Setting::Style::defaultFontFamily);
    showMenu(menu);
}

void EffectTextSettingControl::showColorMenu() {
    lastMenu = MenuKind::Colors;
    if (!Effect::EffectService::exists()) return;
    Window::PopupMenu menu;
    Menu::buildPresetColorMenu(
        menu, Effect::EffectService::get(), menuItems_([this](const Effect::PresetColorDefine& preset) {
            replaceSelection(
                System::toHexText(System::toRgb8(preset.color.red, preset.color.green, preset.color.blue)));
        }));
    showMenu(menu);
}

void EffectTextSettingControl::showTagMenu() {
    if (!target.item) return;
    lastMenu = MenuKind::Tags;
    Window::PopupMenu menu;
    for (const auto& entry : tagTable()) {
        // The label goes through the "Menu" table; the tag stays as it is in the second column.
        menu.insertItem(entry.label + "\t" + entry.text,
                        menuItems_([this, entry] { insertTag(entry.text, entry.closeText); }));
    }
    showMenu(menu);
}

void EffectTextSettingControl::commitInsert() {
    // The layout comes first because scrolling, the input method position and painting depend on
    // it. The item is written last, once the editor's own state is complete.
    updateLayout();
    restartCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    applyText();
}

bool EffectTextSettingControl::procKey(unsigned key) {
    // Without a mouse service no modifier is seen, so Ctrl+Space is not recognised through this
    // path.
    unsigned modifiers = 0;
    if (Window::WindowMouseService::exists()) {
        auto& platform = Window::WindowMouseService::get().platform();
        if (platform.isKeyDown(Control::Key::control)) modifiers |= Window::ShortcutControl;
        if (platform.isKeyDown(Control::Key::shift)) modifiers |= Window::ShortcutShift;
    }
    return handleKey(key, modifiers);
}

// True means the key is used up; false leaves it to the base editor. Without a target every key is
// left to it.
bool EffectTextSettingControl::handleKey(unsigned key, unsigned modifiers) {
    if (!target.item) return false;
    if (key == completeKey && (modifiers & Window::ShortcutControl)) {
        // The space that follows the key is dropped with the pending characters by the editor.
        int start = 0;
        int end = 0;
        bool done = false;
        // A distance of 2 leaves room for just the tag letter, as in "<s>"; the parameter range is
        // then empty, with its last index one below its first.
        if (findTagAtCursor(start, end) && end - start >= 2) {
            switch (text[static_cast<std::size_t>(start) + 1]) {
            case '#': done = selectColorField(start + 2, end - 1); break;
            case '@': done = selectFontField(start + 2, end - 1, 0); break;
            // The font is the second field of a size tag, after the size, but the first field of a
            // font tag. With the caret on the size, this returns false and the tag menu opens.
            case 's': done = selectFontField(start + 2, end - 1, 1); break;
            default: break;
            }
        }
        if (!done) showTagMenu();
        return true;
    }
    if (!Window::ShortcutTable::exists()) return false;
    const int code = Window::ShortcutTable::get().getDefaultShortcutCode(key, modifiers);
    if (code != textWindowUndoCode && code != textWindowRedoCode) return false;
    if (auto* undo = edit.undoService) {
        const Effect::EffectItemText& item = *target.item;
        if (code == textWindowUndoCode)
            undo->undoText(item);
        else
            undo->redoText(item);
    }
    // The step changed the item under the editor (the section may have dropped the target).
    refreshFromItem();
    return true;
}

bool EffectTextSettingControl::acceptsDrop(const Window::DropRecord& record) const {
    // Only the first file decides and only that one is read. The empty() test must stay ahead of
    // front().
    return target.item && !record.files.empty() && System::FileName::getExtension(record.files.front()) == "txt";
}

bool EffectTextSettingControl::procDropOver(int, int, Window::DropRecord& record) {
    if (!acceptsDrop(record)) return false;
    if (Window::WindowService::exists()) Window::ToolTips::showAtCursor("テキストを追加");
    return true;
}

bool EffectTextSettingControl::procDrop(int, int, Window::DropRecord& record) {
    if (!acceptsDrop(record)) return false;
    // Read into a local first, so a failed read leaves the editor and the item untouched.
    std::string read;
    if (!System::File::read(record.files.front(), read)) {
        Dialog::postError("ファイルの読み込みに失敗しました");
        return false;
    }
    // Dropping the selection makes the file's text go in at the caret without replacing what was
    // selected.
    selectionStart = selectionEnd = 0;
    insertText(read);
    anchor = caret;
    commitInsert();
    record.accepted = true;
    return true;
}

} // namespace Component
