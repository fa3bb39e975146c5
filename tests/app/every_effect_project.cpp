/*
 * Builds a project in memory with one object for each name in the effect service's map, saves it
 * and reads the bytes back. Each name goes through giveEffect, which looks it up in the registry
 * and puts a source under it where needed; the items of the resulting effects are then changed
 * before the save. Both functions throw std::logic_error when no registry is installed.
 */
#include "tests/app/every_effect_project.h"

#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/test_support.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace TestSupport {
namespace {

using namespace Effect;

// The source that a filter or a dependent output sits on.
const char* sourceFor(const EffectBase& effect) {
    switch (effect.media) {
    case EffectMedia::Audio: return "音声ファイル";
    case EffectMedia::VideoAudio: return "動画ファイル";
    default: return "画像ファイル";
    }
}

} // namespace

void giveEffect(Edit::Object& object, const std::string& name) {
    auto* registry = Edit::EffectRegistry::current();
    if (!registry) throw std::logic_error("the model's registry view is not installed");
    const auto define = registry->findEffect(name);
    // Camera filters are left out here and take the path below, where they are tried alone first.
    if (define->role == EffectRole::Filter && define->media != EffectMedia::Camera) {
        object.setEffectByDefine(registry->findEffect(sourceFor(*define)));
        object.addEffectByName(name);
        return;
    }
    // The exception is the only sign that an effect cannot stand alone.
    try {
        object.setEffectByDefine(define);
    } catch (const std::exception&) {
        // An output that cannot stand alone replaces the output of a source it fits.
        object.setEffectByDefine(registry->findEffect(sourceFor(*define)));
        // A second refusal is not caught and reaches the caller.
        object.setEffectByDefine(define);
    }
}

std::string writeEveryEffectProject(const std::filesystem::path& file, const std::string& storedPath) {
    auto& service = EffectService::get();
    auto* registry = Edit::EffectRegistry::current();
    if (!registry) throw std::logic_error("the model's registry view is not installed");
    const MovementBase* linear = service.findMovement("直線移動").movement.get();
    std::vector<std::string> names;
    for (const auto& [name, define] : service.effectMap) names.push_back(name);
    // Ties each effect's layer to its name's sorted position, whatever order the map yields.
    std::sort(names.begin(), names.end());

    Edit::Project project;
    project.path = storedPath;
    auto scene = project.getScene(0);
    int layer = 0;
    for (const auto& name : names) {
        auto object = scene->addObject(layer++, 0, 99);
        object->midpoints = {50};
        giveEffect(*object, name);
        // Includes the source placed under a filter, so its items change too.
        for (auto& effect : object->effects) {
            for (auto* item : effect->items) BuiltinTest::changeItem(*item, linear, 3);
            Edit::setEffectValueCount(*effect, 2);
            effect->displayHide = true;
        }
    }
    scene->flushLayers();
    project.saveProjectFile(file.string());
    return readFile(file);
}

} // namespace TestSupport
