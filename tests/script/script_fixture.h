#pragma once
// A script service of its own per test, installed as the runner, and a script effect whose runs
// report through the global function record(text) (collected in `recorded`).
#include "effect/effect_context.h"
#include "effect/script_effect.h"
#include "media/resource_buffer.h"
#include "script/script_functions.h"
#include "script/script_host.h"
#include "script/script_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ScriptTest {

class TestScript : public Effect::ScriptEffect {
public:
    explicit TestScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<TestScript>(record); }
};

// What record() was given by every run of the process, in order; cleared by each fixture.
std::vector<std::string>& recorded();
int recordFunction(lua_State* state);

class ScriptHost : public ::testing::Test {
protected:
    ScriptHost();
    ~ScriptHost() override;

    // A script of the engine ("lua", "luaJIT") with the text, in the folder.
    std::shared_ptr<TestScript> script(const std::string& engine, const std::string& text = {},
                                       const std::string& folder = {});
    // Runs the code on the effect in a new instance; a script error raises.
    void run(TestScript& effect, const std::string& code,
             Effect::ScriptOrigin origin = Effect::ScriptOrigin::ScriptFile);
    // Runs the code on a new script of the engine and answers what it recorded.
    std::vector<std::string> runOn(const std::string& engine, const std::string& code,
                                   Effect::ScriptOrigin origin = Effect::ScriptOrigin::ScriptFile);

    Plugin::ScopedScriptFunction record_{true, "record", &Plugin::guarded<&recordFunction>};
    std::unique_ptr<Plugin::ScriptService> service;
    Effect::EffectContext context;
};

inline const std::vector<std::string> engines{"lua", "luaJIT"};

} // namespace ScriptTest
