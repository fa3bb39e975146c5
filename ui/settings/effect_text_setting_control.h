#pragma once
// The editor of the text window: a multi-line editor bound to the first text item of a text
// object's source effect. Every change is written back at once as one undo step. It inserts the
// inline tags of text objects from a menu, completes the parameter under the cursor from the
// installed fonts or the preset colours (Ctrl+Space), takes dropped text files, and steps only this
// item's text edits with the undo and redo keys. Every position is one of the editor's byte indexes,
// so a tag routine never splits a character. Main thread only.
#include "effect/effect_facts.h"
#include "ui/window/edit_control.h"
#include "ui/window/listener_guard.h"

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class EditService;
class Object;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItemText;
} // namespace Effect
namespace Window {
class BaseMenu;
}

namespace Component {

// The text item a text window edits, with its effect and object; all empty without one.
struct TextTarget {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr;
    bool operator==(const TextTarget&) const = default;
};

// The object's first effect when it is the text source, with its first text item; else empty.
TextTarget findTextTarget(const std::shared_ptr<Edit::Object>& object);

// A field of a tag's comma-separated parameter: where it lies and which one it is (0 first).
struct TagField {
    int start = 0;
    int end = 0; // one past its last byte
    int index = 0;
};

// The field of the parameter [first, last] (inclusive byte indexes) that a cursor at `cursor`
// stands in: a cursor right before a comma stays in the field it ends, unless that field is empty.
TagField findTagField(const std::string& text, int first, int last, int cursor);

class EffectTextSettingControl : public Control::EditControl {
public:
    struct TagEntry {
        std::string label;
        std::string text;
        std::string closeText;
    };
    // The menu the last completion or tag action opened (tests read it).
    enum class MenuKind { None, Tags, Fonts, Colors };

    // `facts` goes with every text written to the effect.
    EffectTextSettingControl(Window::WindowControl& parent, Edit::EditService& edit, const Effect::EffectFacts& facts,
                             int x, int width);
    ~EffectTextSettingControl() override;

    // The tag menu's entries in menu order.
    static const std::vector<TagEntry>& tagTable();

    // Binds the item (false when it is the bound one already) or drops it (false without one).
    bool setTarget(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemText* item);
    bool clearTarget();
    bool hasTarget() const { return target.item != nullptr; }
    // Writes the editor's text into the item as one undo step.
    void applyText();
    // After an edit section asked for it: the item's text again, or no target once the object left
    // its layer or the effect left its chain.
    void refreshFromItem();

    void insertTag(const std::string& text, const std::string& closeText);
    // The "<" and ">" around the cursor; false when the cursor is on "<" or outside a tag.
    bool findTagAtCursor(int& start, int& end) const;
    // Selects the field of the parameter [first, last] the cursor is in and opens the fonts (field
    // `field` only) or the preset colours (the first two fields only).
    bool selectFontField(int first, int last, int field);
    bool selectColorField(int first, int last);
    void showTagMenu();
    void commitInsert();
    // The menus' choices: each replaces the selection with its text (nothing without one).
    void replaceSelection(const std::string& value);

    // The key with its modifier bits (ShortcutModifier): Ctrl+Space completes the tag under the
    // cursor; the undo and redo commands' keys step this item's text.
    bool handleKey(unsigned key, unsigned modifiers);

    bool procDropOver(int x, int y, Window::DropRecord& record) override;
    bool procDrop(int x, int y, Window::DropRecord& record) override;

    Edit::EditService& edit;
    const Effect::EffectFacts facts;
    TextTarget target;
    MenuKind lastMenu = MenuKind::None;

private:
    bool procKey(unsigned key);
    bool selectField(const TagField& field);
    void showFontMenu();
    void showColorMenu();
    void refreshView();
    bool acceptsDrop(const Window::DropRecord& record) const;
    Window::ListenerGuard menuItems_; // the menus' items may outlive the control
};

} // namespace Component
