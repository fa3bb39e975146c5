#pragma once
// The one way effects and movements run script code: the script host installs a runner, every
// caller (the text source's script blocks, the script filters and sources, script movements)
// creates an instance for its effect and context, hands over an image, runs UTF-8 code and takes
// back the image and the text written with "mes".
// Code runs by where it comes from: a script file's own text is trusted and reaches the standard
// libraries; text from project, alias or default-settings files is restricted to a sandbox.
// Without a runner, creating an instance raises an error naming the missing script host; callers
// treat it as a script error.
#include "effect/effect_base.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Effect {

class EffectItemNumber;
class MovementBase;
class ScriptShaderCache;
struct EffectContextCommon;
struct SectionPosition;

// Where code comes from, which decides what it may reach.
enum class ScriptOrigin {
    Project, // text from a project, alias or default-settings file: restricted
    ScriptFile, // the text of an installed script file: trusted
};

// A script engine of the host ("lua", "luaJIT"), shared by the records of the scripts that name it.
// The host owns what it runs on and closes it when it stops, whoever still holds the handle.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    virtual const std::string& engineName() const = 0;
};

// What every effect of one script shares. Built-in script effects have a record too: their effect
// name, no folder, no text of their own and the default engine.
struct ScriptRecord {
    std::string name{}; // display name (UTF-8); the source of the script's log lines
    std::string folder{}; // the script file's folder; empty when the script has none
    std::string text{}; // the whole script text, header included (UTF-8)
    std::shared_ptr<ScriptEngine> engine{}; // null: the default engine
    std::string information{}; // the header's "--information" text; empty when none
    std::shared_ptr<ScriptShaderCache> shaders{}; // the script's shader blocks; none for built-in scripts
};

class ScriptInstance {
public:
    virtual ~ScriptInstance() = default;
    // The image the script works on; the instance owns it until it is taken back.
    virtual void setImage(ImageHandle image) = 0;
    // Runs the code with what its origin allows; a script error raises.
    virtual void run(std::string_view code, ScriptOrigin origin) = 0;
    // The image the instance holds now (the one handed over unless the script replaced it).
    virtual ImageHandle takeImage() = 0;
    // What the script wrote with "mes", in order.
    virtual std::string message() const = 0;
    // The progress of a scene change (0 to 1) that the script reads; base: ignored.
    virtual void setProgress(float) {}
};

// One run of a movement script: the movement's own record and what the script reads.
struct MovementRun {
    const ScriptRecord* record = nullptr;
    const MovementBase* movement = nullptr;
    const EffectItemNumber* item = nullptr; // the item whose value the movement computes
    const SectionPosition* section = nullptr;
    const EffectContextCommon* context = nullptr;
};

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // context is null when no frame is being rendered (fitting an object's length).
    virtual std::unique_ptr<ScriptInstance> createInstance(EffectBase& effect, EffectContext* context) = 0;
    // The engine registered under the name; null names the default engine. An unknown name raises
    // "not found script plugin.". Base: null (the default, resolved when it runs) for no name,
    // and every name is unknown.
    virtual std::shared_ptr<ScriptEngine> findEngine(const char* name);
    // Runs the movement's trusted text once on its record's engine and returns the number it gives
    // (0 when it returns none); a script error raises with the message as text.
    // Base: raises "not implement.".
    virtual double runMovement(const MovementRun& run);
};

// An error the script itself raised. A script that fails the same way on every frame would flood
// the log, so the host logs its report once per script and message; `repeated` says this one was
// logged before, and the callers, which go on with what they hold, leave it out of the log too.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& message, bool repeated) : std::runtime_error(message), repeated(repeated) {}
    const bool repeated;
};

// In a catch block: warns "script exception: <text>" from the place, unless the exception is a
// repeated script error.
void warnScriptException(const char* place);

// Installed by the script host at start-up and removed at its end; not owned.
void setScriptRunner(ScriptRunner* runner);
ScriptRunner* scriptRunner();

// An instance of the installed runner; raises when there is none.
std::unique_ptr<ScriptInstance> createScriptInstance(EffectBase& effect, EffectContext* context, const char* place);
// Runs restricted code in a new instance and returns its "mes" text.
std::string runScriptForText(EffectBase& effect, EffectContext* context, std::string_view code, const char* place);
// The engine of the name (null: the default) through the installed runner; null without a runner,
// which records take as the default engine. An unknown name raises.
std::shared_ptr<ScriptEngine> findScriptEngine(const char* name);
// Runs a movement script through the installed runner; raises when there is none.
double runScriptMovement(const MovementRun& run, const char* place);

} // namespace Effect
