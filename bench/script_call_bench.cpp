// Scripts call the host's functions in their inner loops: a million calls of OR from a LuaJIT loop
// through the host's calling frame (the current instance's runtime, the exception boundary) against
// the same loop calling a bare C function that does the same work on a fixed runtime table.
// Aim: the host's loop within 2x of the bare one.
#include "effect/script_effect.h"
#include "platform/lua/lua_module.h"
#include "script/script_host.h"
#include "script/script_instance.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr const char* loop = "local s = 0 for i = 1, 1000000 do s = s + OR(i, 3) end";

class BenchScript : public Effect::ScriptEffect {
public:
    explicit BenchScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BenchScript>(record); }
};

void hostCalls(benchmark::State& state) {
    Plugin::ScriptService service;
    auto file = std::make_shared<Effect::ScriptRecord>();
    file->name = "bench";
    file->text = loop;
    file->engine = service.findScriptPlugin("luaJIT");
    BenchScript effect(file);
    Effect::EffectContext context;
    auto& runner = service.runner();
    for (auto _ : state) {
        auto instance = runner.createInstance(effect, &context);
        instance->run(file->text, Effect::ScriptOrigin::ScriptFile);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

const Lua::Api* bareApi = nullptr;

int bareOr(lua_State* state) {
    const auto a = static_cast<std::uint32_t>(bareApi->luaL_checkinteger(state, 1));
    const auto b = static_cast<std::uint32_t>(bareApi->luaL_checkinteger(state, 2));
    bareApi->lua_pushnumber(state, static_cast<double>(a | b));
    return 1;
}

void bareCalls(benchmark::State& state) {
    Lua::Module module;
    module.load("libluajit-5.1.so.2");
    const Lua::Api& lua = module.api();
    bareApi = &lua;
    lua_State* L = lua.luaL_newstate();
    lua.luaL_openlibs(L);
    const Lua::Reg functions[] = {{"OR", &bareOr}, {nullptr, nullptr}};
    lua.luaL_register(L, "_G", functions);
    for (auto _ : state) {
        lua.lua_settop(L, 0);
        if (lua.luaL_loadstring(L, loop) != 0 || lua.lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError("the bare run failed");
            break;
        }
    }
    lua.lua_close(L);
    state.SetItemsProcessed(state.iterations() * 1000000);
}

BENCHMARK(bareCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(hostCalls)->Unit(benchmark::kMillisecond);

} // namespace
