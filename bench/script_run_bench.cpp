// A script control's run happens for every scripted object in every frame: the host's whole
// effect run (variables, object values, compile, run, read-back) against a bare compile and run of
// the same text on the same runtime. Aim: within 2x of the bare run, per engine.
#include "effect/effect_item_number.h"
#include "effect/script_effect.h"
#include "media/resource_buffer.h"
#include "platform/lua/lua_module.h"
#include "script/script_host.h"
#include "script/script_instance.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class BenchScript : public Effect::ScriptEffect {
public:
    explicit BenchScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BenchScript>(record); }
};

// 50 lines over 10 variables, each line a little arithmetic and a table field.
std::string fiftyLines() {
    std::string text = "local t = {}\n";
    for (int k = 1; k < 50; ++k)
        text += "t[" + std::to_string(k) + "] = (v" + std::to_string(k % 10) + " or 1) * " + std::to_string(k) +
                " + math.sin(" + std::to_string(k) + ")\n";
    return text;
}

void hostRun(benchmark::State& state, const char* engine) {
    Plugin::ScriptService service;
    auto file = std::make_shared<Effect::ScriptRecord>();
    file->name = "bench";
    file->text = fiftyLines();
    file->engine = service.findScriptPlugin(engine);
    BenchScript effect(file);
    for (int k = 0; k < 10; ++k)
        effect.addItem("@local v" + std::to_string(k),
                       std::make_unique<Effect::EffectItemNumber>(&effect.items, "v", k, -100, 100, 0.01));
    Effect::EffectContext context;
    auto& runner = service.runner();
    for (auto _ : state) {
        auto instance = runner.createInstance(effect, &context);
        instance->run(file->text, Effect::ScriptOrigin::ScriptFile);
    }
}

void bareRun(benchmark::State& state, const char* library) {
    Lua::Module module;
    module.load(library);
    const Lua::Api& lua = module.api();
    lua_State* L = lua.luaL_newstate();
    lua.luaL_openlibs(L);
    const std::string text = fiftyLines();
    for (auto _ : state) {
        lua.lua_settop(L, 0);
        if (lua.luaL_loadstring(L, text.c_str()) != 0 || lua.lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError("the bare run failed");
            break;
        }
    }
    lua.lua_close(L);
}

void hostLua(benchmark::State& state) { hostRun(state, "lua"); }
void bareLua(benchmark::State& state) { bareRun(state, "liblua5.1.so.0"); }
void hostLuaJit(benchmark::State& state) { hostRun(state, "luaJIT"); }
void bareLuaJit(benchmark::State& state) { bareRun(state, "libluajit-5.1.so.2"); }

BENCHMARK(bareLua);
BENCHMARK(hostLua);
BENCHMARK(bareLuaJit);
BENCHMARK(hostLuaJit);

} // namespace
