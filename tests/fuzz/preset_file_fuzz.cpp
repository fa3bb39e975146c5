// The movement preset and palette file readers: any bytes read as a preset file, with every value
// list converted, and as a palette file.
#include "effect/entry_lines.h"
#include "effect/movement_params_manager.h"
#include "effect/palette.h"
#include "tests/fuzz/fuzz_support.h"

#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    for (const auto& [name, valueList] : Effect::loadMovementParamsFile(file.path())) {
        FuzzSupport::check(name.find('=') == std::string::npos && valueList.find('=') == std::string::npos,
                           "an entry's pieces hold no '='");
        FuzzSupport::check(valueList.find('\n') == std::string::npos, "an entry is one line");
        // A list that does not convert is the user's error to show, not a fault.
        try {
            Effect::parseMovementParams(valueList);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {}
    }
    const auto entries = Effect::PaletteDefine::loadPaletteFile(file.path());
    FuzzSupport::check(entries.size() == Effect::Palette::entryCount, "a palette that opens has 64 entries");
    for (const auto& entry : entries) {
        for (float component : {entry.color.red, entry.color.green, entry.color.blue})
            FuzzSupport::check(component >= 0.0f && component <= 1.0f, "colour components lie in 0..1");
        FuzzSupport::check(entry.color.alpha == 1.0f, "palette colours are opaque");
        FuzzSupport::check(Effect::toWellFormedText(entry.name) == entry.name, "names are well-formed UTF-8");
        FuzzSupport::check(entry.name.find('|') == std::string::npos, "a name ends at '|'");
    }
    return 0;
}
