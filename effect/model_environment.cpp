/*
 * Holds the one installed environment and hands it out, raising an exception that carries the
 * caller's place when there is none. It also gives the edit commands default bodies that raise, so
 * an implementation can be installed without overriding them. resizeObjectTo has logic of its own:
 * it bounds a requested length, then leaves the change to the implementation's resizeObject.
 */
#include "effect/model_environment.h"

#include "effect/object_frames.h"
#include "foundation/exception.h"
#include "foundation/hook.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Effect {
namespace {

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
// The edit commands that effects run from menus; installed by the wiring once the model exists.
System::Hook<ModelEnvironment*> installedEnvironment{{"Effect::setModelEnvironment", "object model", "raises"}};

// Marked noreturn so that callers with a return type, such as readIniSection, need no return
// statement.
[[noreturn]] void notImplemented(const char* place) { throw System::buildMessageException(place, "not implement."); }

} // namespace

void ModelEnvironment::resizeObjectTo(Edit::UpdateSection& section, Edit::Object& object, const ObjectFrames& timing,
                                      double frames, bool fromStart, bool record) {
    // The end frame counts as part of the object: one that ends at frame 99 can grow from its
    // start to 100 frames at most, so a request for 250.4 gives 100. The sum is done in double
    // because a start of 0 gives INT_MAX + 1, which the inner clamp brings back to INT_MAX.
    const double longest = fromStart ? static_cast<double>(timing.end) + 1 : double(INT_MAX) - timing.start + 1;
    const int length = static_cast<int>(std::clamp(std::round(frames), 1.0, std::clamp(longest, 1.0, double(INT_MAX))));
    if (record) recordObjectUpdate(section, object);
    resizeObject(section, object, length, fromStart);
}

void ModelEnvironment::createObject(const std::string&, int, int) {
    notImplemented("Effect::ModelEnvironment::createObject");
}

void ModelEnvironment::setEffect(Edit::EditCommand&, const std::string&, EffectBase*, bool) {
    notImplemented("Effect::ModelEnvironment::setEffect");
}

void ModelEnvironment::loadObjectAlias(const std::string&, int, int) {
    notImplemented("Effect::ModelEnvironment::loadObjectAlias");
}

void ModelEnvironment::loadEffectAlias(Edit::EditCommand&, const std::string&, EffectBase*, bool) {
    notImplemented("Effect::ModelEnvironment::loadEffectAlias");
}

std::vector<std::pair<std::string, std::string>> ModelEnvironment::readIniSection(const std::string&,
                                                                                  const std::string&) {
    notImplemented("Effect::ModelEnvironment::readIniSection");
}

EffectMenuDefine& ModelEnvironment::findEffectDefine(const std::string&) {
    notImplemented("Effect::ModelEnvironment::findEffectDefine");
}

void setModelEnvironment(ModelEnvironment* environment) { installedEnvironment.set(environment); }

bool hasModelEnvironment() { return installedEnvironment.filled(); }

ModelEnvironment& modelEdits(const char* place) {
    if (!installedEnvironment.get()) throw System::buildMessageException(place, "model environment is not installed.");
    return *installedEnvironment.get();
}

ModelEnvironment& editCommandEnvironment(const char* place) {
    // Gives the same message as a command without an override, so a menu command fails alike in
    // both cases.
    if (!installedEnvironment.get()) notImplemented(place);
    return *installedEnvironment.get();
}

} // namespace Effect
