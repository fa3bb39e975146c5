/*
 * Checks and stores a scene's settings, finds the object under a frame and builds the information
 * tip. Settings pass through checkSceneValues before setValues assigns the first field, and
 * setFrameRate keeps the same order, so a refused value leaves the scene as it was. The lookup in
 * findLayerObject depends on the layer's objects being ordered by their end frame.
 */
#include "model/scene.h"

#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/string_util.h"
#include "model/effect_manager.h"
#include "model/frame_rate.h"
#include "model/layer.h"
#include "model/line_text.h"
#include "model/model_settings.h"
#include "model/object.h"

namespace Edit {

// The filter takes the object's kind first, the reverse of this function's order; swapping the
// arguments would ask the opposite question.
bool isMediaKindRequested(Effect::EffectMedia requested, Effect::EffectMedia objectKind) {
    return Effect::passesMediaFilter(objectKind, requested);
}

std::string sceneDisplayName(int number) {
    if (number == 0) return translateName("Root");
    return translateName("Scene") + std::to_string(number);
}

namespace {

void checkRange(std::string_view key, int value, int minimum, int maximum, const char* message, const char* place,
                const DescribeKey& describeKey) {
    // Both bounds are accepted: a width of 32 or 16384 passes, 31 or 16385 throws.
    if (value < minimum || value > maximum)
        throw System::buildFormattedException(place, message, "%d (%d to %d)%s", value, minimum, maximum,
                                              describeKey ? describeKey(key) : std::string());
}

} // namespace

void checkSceneValues(const SceneValues& values, const char* place, const DescribeKey& describeKey) {
    // A set without a name skips this check, and setValues then keeps the scene's current name.
    if (values.name) checkNameText(*values.name, place);
    checkRange("video.width", values.width, Scene::minVideoSize, Scene::maxVideoSize, "invalid video size.", place,
               describeKey);
    checkRange("video.height", values.height, Scene::minVideoSize, Scene::maxVideoSize, "invalid video size.", place,
               describeKey);
    checkFrameRate(values.rate, values.scale, place);
    checkRange("audio.rate", values.audioRate, 1, Scene::maxAudioRate, "invalid audio rate.", place, describeKey);
}

Scene::Scene(int number, int displayOrder)
    : name(sceneDisplayName(number)), number(number), displayOrder(displayOrder) {}

void Scene::setFrameRate(int newRate, int newScale) {
    checkFrameRate(newRate, newScale, "Edit::Scene::setFrameRate");
    rate_ = newRate;
    scale_ = newScale;
}

SceneValues Scene::getValues() const { return {name, width, height, rate_, scale_, audioRate}; }

void Scene::setValues(const SceneValues& values, const char* place, const DescribeKey& describeKey) {
    // Has to come before the first assignment; a throw further down would leave the scene with a
    // mix of old and new settings.
    checkSceneValues(values, place, describeKey);
    if (values.name) name = *values.name;
    width = values.width;
    height = values.height;
    rate_ = values.rate;
    scale_ = values.scale;
    audioRate = values.audioRate;
}

std::shared_ptr<Object> Scene::findLayerObject(int layer, int frame, Effect::EffectMedia mediaKind) const {
    const LayerEntry& entry = getLayerEntry(layer);
    if (entry.layer->hide) return nullptr;
    // Finds the first object that does not end before the frame, the only candidate looked at.
    // With objects on 0-29 and 50-79, frame 40 yields the second one, and the start test below
    // turns it down because 40 lies in the gap. An inactive object or one of another media kind
    // also gives null; the search does not go on.
    auto it = lowerBoundLayerObjectByEnd(entry, frame);
    if (it == entry.objects.end()) return nullptr;
    const auto& object = *it;
    if (frame < object->start || frame > object->end) return nullptr;
    if (!object->isActive()) return nullptr;
    if (!isMediaKindRequested(mediaKind, object->getHeadMediaKind())) return nullptr;
    return object;
}

std::string Scene::getInfoTipText() const {
    // The last frame is an index, so the length is one more: 899 at rate 30 and scale 1 gives 900
    // / 30 = 30 seconds. The cast comes first so that neither the addition nor the product is done
    // in int.
    const double seconds = (static_cast<double>(lastFrame_) + 1) * scale_ / rate_;
    return System::format("%s\nTotalTime: %s\n", name, System::formatTime(seconds)) +
           System::format("Video: %d x %d / %sfps\n", width, height,
                          System::formatNumber(getFrameRateValue(rate_, scale_))) +
           System::format("Audio: %skhz\n", System::formatNumber(audioRate / 1000.0));
}

} // namespace Edit
