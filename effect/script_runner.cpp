#include "effect/script_runner.h"

#include "foundation/exception.h"
#include "foundation/hook.h"

#include <atomic>

namespace Effect {
namespace {

// Set on the main thread at start-up, read by the render threads.
System::Hook<ScriptRunner*> installedRunner{
    {"Effect::setScriptRunner", "script host", "every script raises a script error", true}};

} // namespace

void setScriptRunner(ScriptRunner* runner) { installedRunner.set(runner); }

ScriptRunner* scriptRunner() { return installedRunner.get(); }

std::unique_ptr<ScriptInstance> createScriptInstance(EffectBase& effect, EffectContext* context, const char* place) {
    ScriptRunner* runner = scriptRunner();
    if (!runner) throw System::buildMessageException(place, "script host is not installed.");
    return runner->createInstance(effect, context);
}

std::string runScriptForText(EffectBase& effect, EffectContext* context, std::string_view code, const char* place) {
    auto instance = createScriptInstance(effect, context, place);
    instance->run(code);
    return instance->message();
}

} // namespace Effect
