/*
 * Connects the effect code with the edit model: it answers questions about objects, scenes and
 * settings, and carries changes into update sections, undo steps and edit commands.
 * EffectModelFacts reads from the objects it is handed or asks the global edit service, while
 * EffectModelEnvironment gets its service through edit_. The methods that record, flag or resize
 * work in an update section already opened by the caller; runEditSection opens and closes one
 * itself. A missing service becomes an exception that names the calling method.
 */
#include "model/effect_model_environment.h"

#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/frame_rate.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include <algorithm>

namespace Edit {
namespace {

// The shared handle of an object standing on a layer of the scene, which undo records keep.
std::shared_ptr<Object> findPlacedObject(const Scene& scene, const Object& object, const char* place) {
    // Only the layer named by object.layer is searched, so that field must be up to date. The
    // match is by address, as the caller has a reference and needs the owning handle.
    const auto& objects = scene.getLayerEntry(object.layer).objects;
    auto found =
        std::find_if(objects.begin(), objects.end(), [&](const auto& entry) { return entry.get() == &object; });
    if (found == objects.end()) throw System::buildMessageException(place, "the object is on no layer of the scene.");
    return *found;
}

// The facts ask for the edit service at each call: they outlive it.
EditService& serviceEdit(const char* place) {
    // Tested before get() so that the exception can name the method that asked.
    if (!System::Service<EditService>::exists()) throw System::buildMessageException(place, "no edit service.");
    return System::Service<EditService>::get();
}

Undo::UndoService& sectionUndo(EditService& edit, UpdateSection& section, const char* place) {
    if (!edit.undoService) throw System::buildMessageException(place, "no undo service.");
    // A step that the caller began outside the section (a row being typed in or dragged, an object
    // being dragged) takes the record with what it holds already, and commits it at its end.
    if (!edit.undoService->isRecording()) edit.undoService->beginStep(section);
    return *edit.undoService;
}

} // namespace

// An unset edit_ and one that returns null end in the same exception. The service is fetched anew
// on each call and not kept.
EditService& EffectModelEnvironment::edit(const char* place) const {
    EditService* service = edit_ ? edit_() : nullptr;
    if (!service) throw System::buildMessageException(place, "no edit service.");
    return *service;
}

Effect::SceneFacts getEffectSceneFacts(const Scene& scene) {
    return {scene.getRate(), scene.getScale(), scene.number, scene.getLastFrame()};
}

Effect::EffectFacts effectFacts() {
    // Static because the returned value holds its address.
    static const EffectModelFacts facts;
    return {&facts, nullptr};
}

Effect::ObjectFrames EffectModelFacts::framesOf(const Object& object) const {
    // The span copies nothing: it views the object's own midpoints and is valid only until that
    // vector changes or the object goes away.
    return {object.start, object.end, std::span<const int>(object.midpoints)};
}

Effect::SceneFacts EffectModelFacts::sceneOf(const Scene& scene) const { return getEffectSceneFacts(scene); }

void EffectModelFacts::sectionAt(Effect::SectionPosition& section, const Object& object, int frame, double time) const {
    section = sectionPositionOf(object, frame, time);
}

// An unknown scene number is an ordinary answer, nullopt; only a missing edit service throws.
std::optional<Effect::SceneFacts> EffectModelFacts::findScene(int number) const {
    auto scene = serviceEdit("Edit::EffectModelFacts::findScene").project.findScene(number);
    if (!scene) return std::nullopt;
    return getEffectSceneFacts(*scene);
}

Effect::SceneFacts EffectModelFacts::sectionScene(const UpdateSection& section) const {
    return getEffectSceneFacts(Edit::getSectionScene(section));
}

std::optional<std::string> EffectModelFacts::sceneInfoText(int number) const {
    auto scene = serviceEdit("Edit::EffectModelFacts::sceneInfoText").project.findScene(number);
    if (!scene) return std::nullopt;
    return scene->getInfoTipText();
}

double EffectModelFacts::getFrameRateValue(int rate, int scale) const { return Edit::getFrameRateValue(rate, scale); }

Effect::EditSettings EffectModelFacts::getEditSettings() const {
    const EditConfig& config = serviceEdit("Edit::EffectModelFacts::getEditSettings").config;
    Effect::EditSettings settings;
    // Any config value other than 0 counts as on. The caller gets a copy, so later config changes
    // show only in a new call.
    settings.displayObjectCenterAnchor = config.displayObjectCenterAnchor != 0;
    settings.displayObjectMovePoint = config.displayObjectMovePoint != 0;
    settings.anchorObjectMoveSnap = config.anchorObjectMoveSnap != 0;
    settings.fixedMovieTimeRange = config.fixedMovieTimeRange != 0;
    return settings;
}

void EffectModelEnvironment::recordObjectUpdate(UpdateSection& section, Object& object) {
    const char* place = "Edit::EffectModelEnvironment::recordObjectUpdate";
    // The lookup comes first: an object on no layer throws before an undo step is begun for it.
    auto handle = findPlacedObject(Edit::getSectionScene(section), object, place);
    sectionUndo(edit(place), section, place).addObjectUpdate(handle);
}

void EffectModelEnvironment::recordEffectUpdate(UpdateSection& section,
                                                const std::shared_ptr<Effect::EffectBase>& effect) {
    const char* place = "Edit::EffectModelEnvironment::recordEffectUpdate";
    // No search is needed as for objects, since the caller already passes the shared handle.
    sectionUndo(edit(place), section, place).addEffectUpdate(effect);
}

// Adds the object notification to the flags that an effect change sets.
void EffectModelEnvironment::setChangeFlags(UpdateSection& section) {
    setEffectChangeFlags(section);
    section.notifyObject = true;
}

void EffectModelEnvironment::resizeObject(UpdateSection& section, Object& object, int length, bool fromStart) {
    Scene& scene = Edit::getSectionScene(section);
    scene.resizeObject(object, length, fromStart);
    // New bounds can upset the order of the layer's objects, so the layer is marked for sorting. A
    // layer index out of range, such as -1, is skipped.
    if (object.layer >= 0 && object.layer < scene.getLayerCount()) scene.layerEntryAt(object.layer).sortNeeded = true;
    // These flags tell the section what the resize touched; nothing is refreshed at this point.
    section.flushLayers = true;
    section.resetSections = true;
    section.updateTimeWindow = true;
    section.notifyObject = true;
}

bool EffectModelFacts::isFocusObject(const Scene& scene, const Object& object) const {
    // Compares addresses, so an equal copy is not the focus, and a scene without a focus object
    // gives false.
    return scene.focusObject.get() == &object;
}

bool EffectModelFacts::isLayerLocked(const Scene& scene, const Object& object) const {
    const auto& layer = scene.getLayerEntry(object.layer).layer;
    // An entry without a layer record counts as unlocked.
    return layer && layer->lock;
}

bool EffectModelFacts::isClippingObject(const Object& object) const { return object.clipping; }

std::shared_ptr<Effect::EffectBase> EffectModelFacts::findEffect(const Object& object,
                                                                 const Effect::EffectBase& effect) const {
    // Turns a plain reference into the owning handle by address; an effect from another object
    // gives null.
    for (const auto& handle : object.effects)
        if (handle.get() == &effect) return handle;
    return nullptr;
}

std::shared_ptr<Effect::EffectBase> EffectModelFacts::getSourceEffect(const Object& object) const {
    // Filter and control objects give null. The empty test has to come before front() is read.
    if (object.effects.empty() || object.effects.front()->role != Effect::EffectRole::Input) return nullptr;
    return object.effects.front();
}

void EffectModelEnvironment::notifyObjects(UpdateSection& section) {
    section.notifyObject = true;
    // Unlike setChangeFlags, this also clears the section's object, so the notification is not
    // tied to a single one.
    section.object.reset();
}

void EffectModelEnvironment::setCurrentFrame(int frame) {
    edit("Edit::EffectModelEnvironment::setCurrentFrame").setCurrentFrame(frame);
}

// The section lives on this stack frame, so `change` must not keep the reference. Undo records
// made inside it join a running step or begin one with this section.
void EffectModelEnvironment::runEditSection(const std::function<void(UpdateSection&)>& change) {
    auto& service = edit("Edit::EffectModelEnvironment::runEditSection");
    UpdateSection section;
    service.beginUpdateSection(section);
    change(section);
    service.endUpdateSection(section);
}

void EffectModelEnvironment::createObject(const std::string& effectName, int layer, int frame) {
    EditCommand(edit("Edit::EffectModelEnvironment::createObject")).createObject(effectName, layer, frame);
}

void EffectModelEnvironment::setEffect(EditCommand& command, const std::string& effectName,
                                       Effect::EffectBase* neighbour, bool replace) {
    // Runs on the caller's command, so no edit service is looked up here, unlike in createObject.
    command.setEffect(effectName, neighbour, replace);
}

void EffectModelEnvironment::loadObjectAlias(const std::string& path, int layer, int frame) {
    EditCommand(edit("Edit::EffectModelEnvironment::loadObjectAlias")).loadObjectAlias(path, layer, frame);
}

void EffectModelEnvironment::loadEffectAlias(EditCommand& command, const std::string& path,
                                             Effect::EffectBase* neighbour, bool replace) {
    command.loadEffectAlias(path, neighbour, replace);
}

std::vector<std::pair<std::string, std::string>> EffectModelEnvironment::readIniSection(const std::string& path,
                                                                                        const std::string& section) {
    System::IniFile document;
    document.loadFile(path);
    std::vector<std::pair<std::string, std::string>> entries;
    // Keys and values are copied out because the document ends with this call; the entries keep
    // the order in which the section lists them.
    for (const auto& [key, value] : document.getSection(section)) entries.emplace_back(key, value.text);
    return entries;
}

Effect::EffectMenuDefine& EffectModelEnvironment::findEffectDefine(const std::string& name) {
    return Effect::EffectService::get().findEffect(name);
}

} // namespace Edit
