#pragma once
// The base of every effect parameter: a typed value with a name, a text form that project, alias
// and default-setting files store, and a factory of its editing control in the setting panel.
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

// An effect's parameters in their order; the list neither owns its items nor is owned by them.
using ItemList = std::vector<EffectItem*>;

// Item type codes as stored by effects and scripts. Several classes share codes and several codes
// share a class.
namespace ItemType {
inline constexpr int Integer = 0;
inline constexpr int Number = 1;
inline constexpr int Check = 2;
inline constexpr int CheckButton = 3;
inline constexpr int Text = 4;
inline constexpr int String = 5;
inline constexpr int File = 6;
inline constexpr int Color = 7;
inline constexpr int Select = 8;
inline constexpr int SelectButton = 9;
inline constexpr int Scene = 11;
inline constexpr int LayerRange = 12;
inline constexpr int FigureSource = 13;
inline constexpr int ColorOrNone = 14;
inline constexpr int MaskSelect = 15;
inline constexpr int FontSelect = 16;
inline constexpr int FigureScript = 17;
inline constexpr int Button = 18;
inline constexpr int YUV = 19;
inline constexpr int ScriptRaw = 100;
inline constexpr int ScriptList = 101;
inline constexpr int HiddenInteger = 200;
} // namespace ItemType

// The two arguments the setting panel passes to an item's control factory.
struct ControlPlace {
    Window::WindowControl* parent = nullptr;      // the container of the effect's block
    std::shared_ptr<EffectBase>* effect = nullptr; // the block's effect handle; never owned by the control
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

// Builds the control of one kind for an item; installed by the setting panels at start-up.
using ControlFactory =
    std::function<std::shared_ptr<Component::EffectItemBaseControl>(const ControlPlace& place, EffectItem& item)>;
void setControlFactory(ControlKind kind, ControlFactory factory);
bool hasControlFactory(ControlKind kind);
// The control built by the installed factory, or an empty handle when none is installed.
std::shared_ptr<Component::EffectItemBaseControl> makeControl(ControlKind kind, const ControlPlace& place,
                                                              EffectItem& item);

// A path as the file-holding items keep it: a leading path variable expanded. A path with a line
// break is refused ("file path contains a line break."), as no project or alias file could store it.
std::string expandItemFilePath(std::string_view path, std::string_view place);

class EffectItem {
public:
    // Registers the item at the end of the owner's list, so construction order is parameter order.
    // A null owner makes a freestanding item (clones).
    EffectItem(ItemList* owner, int typeCode, std::string name);
    virtual ~EffectItem();
    EffectItem(const EffectItem&) = delete;
    EffectItem& operator=(const EffectItem&) = delete;

    // The other item is of the same kind (the item at the same position of an effect of the same
    // class); an item of another kind is ignored.
    virtual void copyValue(const EffectItem& other) = 0;
    // False for an item of another kind.
    virtual bool equals(const EffectItem& other) const = 0;
    // Type code, name, notify flag and value; registered in no list.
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

    int typeCode;
    std::string name;
    // The effect is told (edit event kind 1) after the setting panel changed this item.
    bool notifyChange = false;
};

} // namespace Effect
