/*
 * Passes script work from effects and movements on to the one installed runner, held in a shared
 * hook. The runner makes an instance, and the caller or the text helper here then runs code in it.
 * Creating an instance and running a movement raise without a runner, while the engine lookup
 * answers null. Exceptions that reach a caller's catch block can go to the warning helper, which
 * drops repeated script errors.
 */
#include "effect/script_runner.h"

#include "foundation/exception.h"
#include "foundation/hook.h"
#include "foundation/log.h"

namespace Effect {
namespace {

// Set on the main thread at start-up, read by the render threads.
System::Hook<ScriptRunner*> installedRunner{
    {"Effect::setScriptRunner", "script host", "every script raises a script error"}};

constexpr const char* noHost = "script host is not installed.";

} // namespace

std::shared_ptr<ScriptEngine> ScriptRunner::findEngine(const char* name) {
    if (!name) return nullptr;
    throw System::buildMessageException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.",
                                        name ? name : "");
}

double ScriptRunner::runMovement(const MovementRun&) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::executeMovement", "not implement.");
}

void warnScriptException(const char* place) {
    // Must be called inside a catch block: elsewhere current_exception gives null, which
    // rethrow_exception must not be given.
    const auto error = std::current_exception();
    try {
        // Rethrown to sort it by type: a repeated script error returns here, and the empty catch
        // swallows other types so that they reach the warning.
        std::rethrow_exception(error);
    } catch (const ScriptError& scriptError) {
        if (scriptError.repeated) return;
    } catch (...) {}
    System::Log::warn(place, "script exception: %s", System::exceptionText(error));
}

void setScriptRunner(ScriptRunner* runner) { installedRunner.set(runner); }

ScriptRunner* scriptRunner() { return installedRunner.get(); }

std::unique_ptr<ScriptInstance> createScriptInstance(EffectBase& effect, EffectContext* context, const char* place) {
    ScriptRunner* runner = scriptRunner();
    if (!runner) throw System::buildMessageException(place, noHost);
    return runner->createInstance(effect, context);
}

std::string runScriptForText(EffectBase& effect, EffectContext* context, std::string_view code, const char* place) {
    auto instance = createScriptInstance(effect, context, place);
    instance->run(code, ScriptOrigin::Project);
    return instance->message();
}

std::shared_ptr<ScriptEngine> findScriptEngine(const char* name) {
    ScriptRunner* runner = scriptRunner();
    return runner ? runner->findEngine(name) : nullptr;
}

double runScriptMovement(const MovementRun& run, const char* place) {
    ScriptRunner* runner = scriptRunner();
    if (!runner) throw System::buildMessageException(place, noHost);
    return runner->runMovement(run);
}

} // namespace Effect
