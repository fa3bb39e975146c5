// The older exchange file reader with the built-in effects and conversion tables like the shipped
// ones, so that older names, movements and values are really converted; then every object read is
// checked as the timeline takes it for granted and its numeric items are evaluated across it.
#include "effect/effect_config.h"
#include "effect/effect_item_number.h"
#include "model/object.h"
#include "model/project.h"
#include "model/project_convert.h"
#include "model/scene.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

namespace {

const System::IniFile& conversionTables() {
    static System::IniFile* document = [] {
        auto* made = new System::IniFile;
        const char* const entries[][3] = {
            {"OldScript", "画像", "画像ファイル"},    {"OldScript.標準描画", "x", "X"},
            {"OldScript.trackmode", "0", "移動無し"}, {"OldScript.trackmode", "1", "直線移動"},
            {"OldScript.trackmode", "2", "瞬間移動"}, {"OldScript.trackmode", "SingleSection", "2"},
            {"OldScript.カメラ効果", "1", "ぼかし"},  {"OldScript.カスタムオブジェクト", "1", "図形"},
        };
        for (const auto& [section, key, value] : entries) made->getOrCreateValue(section, key).text = value;
        return made;
    }();
    return *document;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Effect::setEffectConfig(&conversionTables());
    FuzzSupport::builtinRegistry();
    Effect::EffectItemNumber::setOldValueConverter(&Edit::ProjectConvert::convertTrackValue);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    Edit::Project project;
    auto scene = project.getScene(1);
    try {
        Edit::ProjectConvert::loadSceneFromPvo(*scene, file.path());
    } catch (const std::exception&) {
        // A refused file is the expected answer to most inputs.
        return 0;
    }
    for (int layer = 0; layer < scene->getLayerCount(); ++layer) {
        const Edit::Object* previous = nullptr;
        for (const auto& object : scene->getLayerEntry(layer).objects) {
            FuzzSupport::checkObjectFrames(*object, layer);
            FuzzSupport::check(!previous || previous->end < object->start, "objects of a layer do not overlap");
            FuzzSupport::evaluateNumbers(object);
            previous = object.get();
        }
    }
    return 0;
}
