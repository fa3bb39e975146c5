// The scene, object and effect sections of older exchange files (.pvo).
#include "effect/effect_base.h"
#include "foundation/exception.h"
#include "model/effect_registry.h"
#include "model/group.h"
#include "model/group_numbering.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/object_file.h"
#include "model/project_convert.h"
#include "model/scene.h"

#include <climits>

namespace Edit {

namespace {

using System::IniFile;

// Older files count layers and frames from 1.
int fromOneBased(int value) { return value == INT_MIN ? INT_MIN : value - 1; }

} // namespace

void Scene::loadPvoSceneSection(const IniFile::SectionRef& section, const std::string& sceneName) {
    // Filled completely before the scene is touched, so an exception while the keys are read, or a
    // refusal in setValues, leaves the old settings in place.
    SceneValues values;
    values.name = sceneName.empty() ? sceneDisplayName(number) : sceneName;
    values.width = section.getValue("width").toInt();
    values.height = section.getValue("height").toInt();
    values.rate = section.getValue("rate").toInt();
    values.scale = section.getValue("scale").toInt();
    // The fallback is 48000, the rate a new Scene starts with, and not the 44100 that SceneValues
    // holds by default.
    values.audioRate = section.findValue("audio_rate").toInt(48000);
    setValues(values, "Edit::Scene::loadPvoSceneSection",
              [&section](std::string_view key) { return section.describeKey(key); });
}

std::shared_ptr<Object> LayerObjectManager::loadObjectPvoFile(const IniFile& document, std::string_view sectionName,
                                                              GroupNumbering& numbering) {
    constexpr const char* place = "Edit::LayerObjectManager::loadObjectPvoFile";
    const auto section = document.getSection(sectionName);
    const int layer = fromOneBased(section.getValue("layer").toInt());
    // The model counts from 0 and both ends are inclusive: start=1 and end=30 in the file become
    // frames 0 to 29. A start of 0 becomes -1 and is refused below, where the message adds the 1
    // back to show the file's own number.
    const int start = fromOneBased(section.getValue("start").toInt());
    const int end = fromOneBased(section.getValue("end").toInt());
    // Frames before 0 lie before every scene's start and would be unreachable on the timeline.
    if (end < start || start < 0)
        throw System::buildFormattedException(place, "invalid frame number list.", "section=%s start=%d end=%d",
                                              std::string(sectionName), start + 1, end + 1);

    // The object joins the layer before its effects are read, so from here on each failure has to
    // take it out again.
    auto object = addObject(layer, start, end);
    try {
        // A group number of 0 means no group, the same as a missing key.
        if (const int group = section.findValue("group").toInt(0); group != 0)
            addObjectToGroup(*object, numbering.getGroup(group));
        object->loadEffectPvoFile(document, sectionName);
    } catch (...) {
        // Without this, a failed load would leave a half-built object on the layer; the caller
        // still gets the original exception.
        removeNewObject(object);
        throw;
    }
    return object;
}

void Object::loadEffectPvoFile(const IniFile& document, std::string_view sectionName) {
    constexpr const char* place = "Edit::Object::loadEffectPvoFile";
    const std::string name(sectionName);
    const auto section = document.getSection(name);
    // The two flags differ when the key is missing: camera counts as on, overlay as off.
    camera = section.findValue("camera").toInt(1) != 0;
    clipping = false;
    const bool overlay = section.findValue("overlay").toInt(0) != 0;
    int count = 0;
    bool sourceReplaced = false;
    // Effect sections are read by index from 0 up to the first empty one, so a gap ends the list:
    // with sections 0, 1 and 3, the last is not reached. After the loop, count is the number of
    // effects read.
    for (;; ++count) {
        const auto effectSection = document.getIndexedSection(name, count);
        if (effectSection.size() == 0) break;
        auto define = requireRegistry().findEffectByOldName(ProjectConvert::getEffectName(effectSection));
        // Without the overlay flag an older object was a drawn one: a filter on its own had
        // nothing to work on, except on the camera.
        if (count == 0 && !overlay && define->role == Effect::EffectRole::Filter &&
            define->media != Effect::EffectMedia::Camera)
            throw System::buildMessageException(place, "filter object not support", effectSection.describeKey("_name"));
        // Taken before setEffectByDefine, which may change the effect list, so that the test below
        // can compare the effect it returns with the earlier head.
        const Effect::EffectBase* head = effects.empty() ? nullptr : effects.front().get();
        auto& effect = setEffectByDefine(define);
        // Becomes true once an input effect is set that is not the head the object already had,
        // and then stays true. The first effect of an empty object has no head to compare with and
        // does not count.
        sourceReplaced = sourceReplaced || (head && effect->role == Effect::EffectRole::Input && effect.get() != head);
        Effect::EffectBase::loadPvoSectionParameter(*effect, effectSection);
        normalizeItemPaths(*effect, effectSection, true);
    }
    // An object needs at least one effect; loadObjectPvoFile removes the object when this throws.
    if (count == 0) throw System::buildMessageException(place, "no effect defined.", name);
    // Done once after all effects are in place, and before the value counts are set on the list.
    if (sourceReplaced) updateEffectChain();
    for (const auto& effect : effects) setEffectValueCount(*effect, getSectionCount());
}

} // namespace Edit
