#include "model/scene.h"

#include "foundation/string_util.h"
#include "model/effect_manager.h"
#include "model/frame_rate.h"
#include "model/layer.h"
#include "model/model_settings.h"
#include "model/object.h"

namespace Edit {

// Kinds 1 to 4 go together as in an effect chain; a request for 0 takes every object.
bool isMediaKindRequested(int requested, int objectKind) {
    return requested == 0 || isMediaKindCompatible(objectKind, requested);
}

std::string sceneDisplayName(int number) {
    const ModelSettings& settings = ModelSettings::current();
    if (number == 0) return settings.translateName("Root");
    return settings.translateName("Scene") + std::to_string(number);
}

Scene::Scene(int number, int displayOrder)
    : name(sceneDisplayName(number)), number(number), displayOrder(displayOrder) {}

void Scene::setFrameRate(int newRate, int newScale) {
    checkFrameRate(newRate, newScale, "Edit::Scene::setFrameRate");
    rate = newRate;
    scale = newScale;
}

std::shared_ptr<Object> Scene::findLayerObject(int layer, int frame, int mediaKind) const {
    const LayerEntry& entry = getLayerEntry(layer);
    if (entry.layer->hide) return nullptr;
    auto it = lowerBoundLayerObjectByEnd(entry, frame);
    if (it == entry.objects.end()) return nullptr;
    const auto& object = *it;
    if (frame < object->start || frame > object->end) return nullptr;
    if (!object->isActive()) return nullptr;
    if (!isMediaKindRequested(mediaKind, object->getHeadMediaKind())) return nullptr;
    return object;
}

std::string Scene::getInfoTipText() const {
    const double seconds = (static_cast<double>(lastFrame) + 1) * scale / rate;
    return System::format("%s\nTotalTime: %s\n", name, System::formatTime(seconds)) +
           System::format("Video: %d x %d / %sfps\n", width, height,
                          System::formatNumber(getFrameRateValue(rate, scale))) +
           System::format("Audio: %skhz\n", System::formatNumber(audioRate / 1000.0));
}

} // namespace Edit
