#pragma once
// The one way effects run script code: the script host installs a runner, every caller (the text
// source's script blocks, the script filters) creates an instance for its effect and context,
// hands over an image, runs UTF-8 code and takes back the image and the text written with "mes".
// The code comes from project files: a runner must run it in the host's restricted environment.
// Without a runner, creating an instance raises an error naming the missing script host; callers
// treat it as a script error.
#include "effect/effect_base.h"

#include <memory>
#include <string>
#include <string_view>

namespace Effect {

class ScriptInstance {
public:
    virtual ~ScriptInstance() = default;
    // The image the script works on; the instance owns it until it is taken back.
    virtual void setImage(ImageHandle image) = 0;
    // Runs the code; a script error raises.
    virtual void run(std::string_view code) = 0;
    // The image the instance holds now (the one handed over unless the script replaced it).
    virtual ImageHandle takeImage() = 0;
    // What the script wrote with "mes", in order.
    virtual std::string message() const = 0;
};

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // context is null when no frame is being rendered (fitting an object's length).
    virtual std::unique_ptr<ScriptInstance> createInstance(EffectBase& effect, EffectContext* context) = 0;
};

// Installed by the script host at start-up and removed at its end; not owned.
void setScriptRunner(ScriptRunner* runner);
ScriptRunner* scriptRunner();

// An instance of the installed runner; raises when there is none.
std::unique_ptr<ScriptInstance> createScriptInstance(EffectBase& effect, EffectContext* context, const char* place);
// Runs the code in a new instance and returns its "mes" text.
std::string runScriptForText(EffectBase& effect, EffectContext* context, std::string_view code, const char* place);

} // namespace Effect
