/*
 * Keeps two maps in step: the palettes read from files, and the preset colours derived from their
 * named entries. Loading fills the palette map first and rebuilds the preset colours once at the
 * end; naming an entry changes the palettes, saves them and then rebuilds. Exceptions from reading
 * or saving a palette end in a dialog, so one bad file does not stop the rest. The list methods
 * hand out pointers into the maps, which become invalid when the map is cleared.
 */
#include "effect/palette_manager.h"

#include "effect/effect_service.h"
#include "effect/model_environment.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <memory>

namespace Effect {
namespace {

constexpr const char* registerFailedText = "Failed to register palette. [%s]\n\n%s";
constexpr const char* saveFailedText = "パレットの保存に失敗しました";
constexpr const char* defaultPaletteName = "default";

// Clears the name from every entry that has exactly this name; answers whether one had it.
bool takeNameAway(Palette& palette, const std::string& name) {
    bool changed = false;
    for (auto& entry : palette.entries)
        if (entry.name == name) {
            entry.name.clear();
            changed = true;
        }
    return changed;
}

} // namespace

PresetColorDefine::PresetColorDefine(const Palette::Entry& entry, int order)
    : Menu::MenuDefineBase("Color", entry.name, order, "", true),
      color(entry.color),
      entryName(entry.name),
      name(entry.name) {}

void PaletteManager::reload() {
    paletteMap.clear();
    for (const auto& entry : System::findFiles(System::FileName::expandPath("%Default%/*.palette")))
        registerPalette(entry.path);
    if (paletteMap.empty()) {
        auto palette = std::make_shared<Palette>();
        palette->name = defaultPaletteName;
        palette->setDefaultColors();
        // Registered before it is saved, and savePalette only reports a failed write, so the
        // built-in palette stays usable in memory even without a file.
        paletteMap.try_emplace(defaultPaletteName, palette);
        savePalette(*palette);
    }
    rebuildPresetColors();
}

void PaletteManager::registerPalette(const std::string& path) {
    try {
        std::string expanded = System::FileName::expandPath(path);
        std::string name = System::FileName::getBaseName(expanded);
        auto entries = PaletteDefine::loadPaletteFile(expanded);
        // Empty means the file could not be opened. A file without one valid line still has 64
        // entries and is registered.
        if (entries.empty()) return;
        // The palette registered first stays. Reading a known file again therefore needs a reload,
        // which clears the map.
        if (paletteMap.contains(name)) {
            System::showErrorDialog(
                System::format(registerFailedText, name, "Duplicate params with the same key exist."));
            return;
        }
        paletteMap.try_emplace(name, std::make_shared<Palette>(name, std::move(entries)));
        System::Log::info("Effect::PaletteManager::registerPalette", "register palette [%s]", name);
    } catch (const std::exception& error) {
        System::showErrorDialog(System::format(registerFailedText, path, std::string(error.what())));
    }
}

void PaletteManager::reloadPresetColor() {
    presetColorMap.clear();
    // Palettes in name order rather than the map's order, so that which entry of a name wins does
    // not depend on hashing.
    for (const auto* define : getPaletteList())
        for (const auto& entry : define->palette->entries) {
            if (entry.name.empty()) continue;
            // The number is taken even when the name turns out to be registered already, so
            // duplicates leave gaps: red, red, blue counted from 0 give red 0 and blue 2.
            int order = registrationCount++;
            presetColorMap.try_emplace(entry.name, entry, order);
            System::Log::info("Effect::PaletteManager::reloadPresetColor", "register preset color [%s]", entry.name);
        }
}

void PaletteManager::rebuildPresetColors() {
    if (!hasModelEnvironment()) {
        reloadPresetColor();
        return;
    }
    auto& environment = modelEdits("Effect::PaletteManager::reloadPresetColor");
    environment.runEditSection([&](Edit::UpdateSection& section) {
        environment.notifyObjects(section);
        reloadPresetColor();
    });
}

std::vector<PaletteDefine*> PaletteManager::getPaletteList() {
    std::vector<std::pair<std::u16string, PaletteDefine*>> keyed;
    keyed.reserve(paletteMap.size());
    // The addresses of values in a std::unordered_map survive later insertions, but not the
    // removal of the element.
    for (auto& [name, define] : paletteMap) keyed.emplace_back(System::utf8ToWide(name), &define);
    // This order differs from the byte order of the UTF-8 keys: U+1F600 starts with the unit D83D
    // and sorts before U+FF21, while in UTF-8 it sorts after it.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PaletteDefine*> list;
    list.reserve(keyed.size());
    for (auto& [key, define] : keyed) list.push_back(define);
    return list;
}

std::vector<PresetColorDefine*> PaletteManager::getPresetColorList() { return Menu::listByOrder(presetColorMap); }

std::vector<std::string> PaletteManager::getPresetColorMenuList() { return Menu::collectLabels(getPresetColorList()); }

void PaletteManager::setPresetColorName(Palette& palette, std::size_t index, const std::optional<std::string>& name) {
    // Checked before anything changes, so a bad index leaves names and files untouched.
    if (index >= palette.entries.size())
        throw System::buildMessageException("Effect::PaletteManager::setPresetColorName",
                                            "palette entry index out of range.", std::to_string(index));
    if (name) {
        bool registered = false;
        // The name is taken from all holders first and assigned afterwards; the other way round
        // the new holder would lose it too. If palette A has "sky" and entry 5 of B asks for it, A
        // is cleared and saved, then B receives it.
        for (auto* define : getPaletteList()) {
            Palette& other = *define->palette;
            if (&other == &palette) {
                registered = true;
                // No save here: the one at the end of the method writes this palette with its new
                // name.
                takeNameAway(other, *name);
            } else if (takeNameAway(other, *name)) {
                savePalette(other);
            }
        }
        // A palette the colour window made but the registry does not hold yet.
        if (!registered) takeNameAway(palette, *name);
        palette.entries[index].name = *name;
    } else {
        palette.entries[index].name.clear();
    }
    // savePalette handles its own failure, so the rebuild follows either way. The rebuild walks
    // paletteMap, hence a palette that is not registered adds no preset colour yet.
    savePalette(palette);
    rebuildPresetColors();
}

void PaletteManager::savePalette(const Palette& palette) {
    try {
        // The name becomes a file name inside %Default%: nothing may land outside it.
        if (!System::FileName::isValidFileName(palette.name))
            throw System::buildMessageException("Effect::PaletteManager::savePalette", "invalid palette name.",
                                                palette.name);
        PaletteDefine::savePaletteFile(System::FileName::expandPath("%Default%/" + palette.name + ".palette"),
                                       palette.entries);
    } catch (const std::exception&) {
        // The cause is in the log already: building the exception wrote it.
        System::showTranslatedErrorDialog(saveFailedText);
    }
}

std::optional<System::ColorRGBA> PaletteManager::findPresetColor(std::string_view name) const {
    auto found = presetColorMap.find(std::string(name));
    if (found == presetColorMap.end()) return std::nullopt;
    return found->second.color;
}

std::optional<System::ColorRGBA> findPresetColor(std::string_view name) {
    const EffectService* registry = EffectService::exists() ? &EffectService::get() : nullptr;
    if (!registry) return std::nullopt;
    return registry->paletteManager.findPresetColor(name);
}

} // namespace Effect
