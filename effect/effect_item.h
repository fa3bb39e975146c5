#pragma once
// The base of every effect parameter: a typed value with a name, a text form that project, alias
// and default-setting files store, and a factory of its editing control in the setting panel.
#include "effect/item_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Component {
class EffectItemBaseControl;
}
namespace Window {
class WindowControl;
}

namespace Effect {

class EffectBase;
class EffectItem;

// Item type codes as stored by effects and scripts; the numbers are part of that format. Several
// classes share codes and several codes share a class. One byte, so that the numeric item's own
// small fields fit in the word the name and the code begin.
enum class ItemType : std::uint8_t {
    Integer = 0,
    Number = 1,
    Check = 2,
    CheckButton = 3,
    Text = 4,
    String = 5,
    File = 6,
    Color = 7,
    Select = 8,
    SelectButton = 9,
    Scene = 11,
    LayerRange = 12,
    FigureSource = 13,
    ColorOrNone = 14,
    MaskSelect = 15,
    FontSelect = 16,
    FigureScript = 17,
    Button = 18,
    YUV = 19,
    ScriptRaw = 100,
    ScriptList = 101,
    HiddenInteger = 200,
};

// Which parameter control an item asks for.
enum class ControlKind {
    Number,
    Integer,
    LayerRange,
    Scene,
    Check,
    CheckButton,
    Text,
    String,
    File,
    Color,
    Button,
    Select,
    SelectButton,
    FontSelect,
    ComboFile,
    MaskSelect,
    Count,
};

class RowFactory;

// What the setting panel passes to an item's createControl.
struct ControlPlace {
    Window::WindowControl* parent = nullptr; // the container of the effect's block
    std::shared_ptr<EffectBase>* effect = nullptr; // the block's effect handle; never owned by the control
    const RowFactory* rows = nullptr; // the panel's rows; none: no item gets a control
};

// The rows of one setting panel: the control of each kind for an item.
class RowFactory {
public:
    virtual ~RowFactory() = default;
    virtual std::shared_ptr<Component::EffectItemBaseControl> createRow(ControlKind kind, const ControlPlace& place,
                                                                        EffectItem& item) const = 0;
};

// The row the place's panel builds for the item, or an empty handle when the place has no panel.
std::shared_ptr<Component::EffectItemBaseControl> makeControl(ControlKind kind, const ControlPlace& place,
                                                              EffectItem& item);

// A path as the file-holding items keep it: a leading path variable expanded. A path with a line
// break is refused ("file path contains a line break."), as no project or alias file could store it.
std::string expandItemFilePath(std::string_view path, std::string_view place);

class EffectItem {
public:
    // Registers the item at the end of the owner's list, so construction order is parameter order.
    // A null owner makes a freestanding item (clones).
    EffectItem(ItemList* owner, ItemType typeCode, std::string name);
    virtual ~EffectItem();
    EffectItem& operator=(const EffectItem&) = delete;

    // The other item is of the same kind (the item at the same position of an effect of the same
    // class); an item of another kind is ignored.
    virtual void copyValue(const EffectItem& other) = 0;
    // False for an item of another kind.
    virtual bool equals(const EffectItem& other) const = 0;
    // A copy of every field of the item's kind (type code, name, notify flag, value and settings),
    // registered in no list.
    virtual std::unique_ptr<EffectItem> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual void fromString(std::string_view text) = 0;
    // A number passed by a script; base: fromString.
    virtual void fromNumberText(std::string_view text);
    // The older stored form, found under `key`; base: fromString.
    virtual void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current);
    // Base: no control.
    virtual std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place);
    // Base: none.
    virtual std::optional<std::string> getFilePath() const;
    // Base: throws "not implement.".
    virtual void setFilePath(std::string_view path);

    // The name first and the small fields behind it, so that the first small fields of a kind
    // share the last word with them: a large project holds millions of items. Items of one name
    // share one text, which lives as long as the program.
    const std::string& name;
    ItemType typeCode;
    // The effect is told (edit event kind 1) after the setting panel changed this item.
    bool notifyChange = false;

protected:
    // Copies every field; the copy is registered in no list. Each kind's clone is built on the copy
    // constructors, so a field added to a kind is cloned without further code.
    EffectItem(const EffectItem&) = default;
};

} // namespace Effect
