#pragma once
// Parameters whose value is one entry of a list: the plain list choice, its button form and the
// font family. Items hold the chosen entry's integer value and store it in files as its label.
// Lists are shared: built-in effects use static lists, scripts one list per parameter (kept alive
// by `listOwner`), fonts one process-wide list.
#include "effect/effect_item.h"
#include "foundation/choice_list.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Effect {

class EffectItemSelect : public EffectItem {
public:
    using SharedList = System::ChoiceList;

    // A list kept alive by the item (scripts).
    EffectItemSelect(ItemList* owner, std::string name, int value, std::shared_ptr<const SharedList> list);
    // A process-wide list of the built-in effects; nothing is kept alive.
    EffectItemSelect(ItemList* owner, std::string name, int value, const SharedList& list);

    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    // A plain list choice with the same type code, list and value.
    std::unique_ptr<EffectItem> clone() const override;
    // The value's label; throws std::out_of_range("invalid map<K, T> key") for a value not listed.
    std::string toString() const override;
    // A listed label selects its value; any other text changes nothing.
    void fromString(std::string_view text) override;
    // Up to two characters are an older stored value: kept when listed, else the first value.
    void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // The value first, where it shares the word of the base's type code.
    int value = 0;
    const SharedList* list = nullptr;
    std::shared_ptr<const SharedList> listOwner;

protected:
    EffectItemSelect(ItemList* owner, ItemType typeCode, std::string name, int value, const SharedList* list,
                     std::shared_ptr<const SharedList> listOwner);
    EffectItemSelect(const EffectItemSelect&) = default;
};

// The value an older stored choice text stands for: a text of up to two characters that begins
// with a decimal number; none for any other text, which is read as a label.
std::optional<int> readOlderChoiceValue(std::string_view text);

// The label of a value as the controls show it, translated while a language file is active;
// throws std::out_of_range("invalid map<K, T> key") for a value not listed.
std::string getSelectItemLabel(const std::map<int, const std::string*>& labels, int value);

// A list choice shown as a group of buttons in one row.
class EffectItemSelectButton : public EffectItemSelect {
public:
    EffectItemSelectButton(ItemList* owner, std::string name, int value, const SharedList& list, float left,
                           float right);
    // Cloned as a plain list choice.
    EffectItemSelectButton(const EffectItemSelectButton&) = delete;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // The span of the button group in its row, as fractions of the row width.
    float left = 0.0f;
    float right = 1.0f;
};

// The installed font families by display name, and the default family's name; answered by the
// font service, which installs the source before the first font item is built. Without a source
// the list is empty.
struct FontListSource {
    std::function<std::vector<std::string>()> familiesByName;
    std::function<std::string()> defaultFamily;
};
void setFontListSource(FontListSource source);
bool hasFontListSource();

class EffectItemFontSelect : public EffectItemSelect {
public:
    // The named family, or the default family without a name. A family that is not installed
    // gives the default family and a WARN line, so a script or project made elsewhere still opens.
    EffectItemFontSelect(ItemList* owner, std::string name, const char* family = nullptr);
    // Cloned as a plain list choice.
    EffectItemFontSelect(const EffectItemFontSelect&) = delete;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;
    // A family that is not installed reads as the default family, with a WARN line.
    void fromString(std::string_view text) override;

    // Built on the first call of the process and never refreshed.
    static const SharedList& getFontList();
    // The default family's position in the font list (0 when it is not installed).
    static int getDefaultFontValue();
    // The family at the position; a position the list lacks (a project saved elsewhere) gives an
    // empty name, meaning the default family, with a WARN line.
    static std::string getFamilyName(int value, const char* place);
};

} // namespace Effect
