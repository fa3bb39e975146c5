#pragma once
// The palettes of the default-setting folder and the preset colours derived from them: every named
// palette entry is a preset colour, offered in the colour parameters' preset menu and organised
// like any menu definition ("Color.<name>"). A name is a preset colour only once over all
// palettes. Main thread only; the preset colours are read from render threads as well, so they
// change only inside an edit section once the project model is there.
#include "effect/menu_define_base.h"
#include "effect/palette.h"
#include "foundation/color.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Effect {

class PresetColorDefine : public Menu::MenuDefineBase {
public:
    // Listed under "Color.<entry name>" in the top folder, ordered by its registration number.
    PresetColorDefine(const Palette::Entry& entry, int order);

    std::string getName() const override { return name; }

    System::ColorRGBA color;
    std::string entryName;
    std::string name; // what the definition answers as its name
};

class PaletteManager {
public:
    // Forgets the palettes and registers the "*.palette" files of %Default% in name order; when none
    // registers, makes the built-in palette "default" and saves it. Then rebuilds the preset colours.
    // Not from inside an edit section: the rebuild opens one of its own.
    void reload();
    // Registers one palette file under its base name; failures are shown to the user.
    void registerPalette(const std::string& path);
    // Rebuilds the preset colours from every palette: palettes in name order, entries in index
    // order, the first entry of a name wins.
    void reloadPresetColor();

    // The palettes by name in UTF-16 code-unit order; invalid after the next reload.
    std::vector<PaletteDefine*> getPaletteList();
    // The preset colours by "order"; invalid after the next rebuild.
    std::vector<PresetColorDefine*> getPresetColorList();
    // The distinct non-empty folders ("label") in the order of getPresetColorList.
    std::vector<std::string> getPresetColorMenuList();

    // Gives entry `index` of the palette the name, taking it from every other entry that has it
    // (and saving the other palettes that changed), or takes the entry's name away; then saves the
    // palette and rebuilds the preset colours (in an edit section of its own).
    void setPresetColorName(Palette& palette, std::size_t index, const std::optional<std::string>& name);
    // Writes "%Default%/<name>.palette". A failure, or a name that cannot be a file name, shows
    // "パレットの保存に失敗しました"; the palette in memory stays as it is.
    void savePalette(const Palette& palette);

    // The colour of the preset colour of exactly this name, or none.
    std::optional<System::ColorRGBA> findPresetColor(std::string_view name) const;

    // reloadPresetColor inside an edit section that calls the object listeners, so that render
    // threads never read the map while it changes and the panels refresh; directly while there is
    // no project model.
    void rebuildPresetColors();

    std::unordered_map<std::string, PaletteDefine> paletteMap;
    std::unordered_map<std::string, PresetColorDefine> presetColorMap;
    // Every preset colour registration takes the next number; never reset.
    int registrationCount = 0;
};

// The preset colour of the name in the running registry, or none (also without a registry). For
// the colour tags of text objects.
std::optional<System::ColorRGBA> findPresetColor(std::string_view name);

} // namespace Effect
