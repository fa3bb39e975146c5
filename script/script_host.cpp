#include "script/script_host.h"

#include "effect/script_effect.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "media/resource_buffer.h"
#include "script/script_functions.h"
#include "script/script_instance.h"

#include <algorithm>

namespace Plugin {

namespace {

constexpr const char* statePlace = "Plugin::LuaBase::createLuaState";

// Run once in every new state with the names of the "_G" functions: builds the restricted
// environment that project text runs in and the function that moves a chunk into it, and leaves
// both for the registry. The environment is the state's own, so project code keeps its globals
// between runs, and nothing in it leads back to the real globals: copies of the libraries, no
// environment or debug functions, strings' metatable hidden, load taking text only.
constexpr const char* sandboxSource = R"lua(
local names = ...
local G = _G
local type, pairs, setfenv, loadstring, byte = type, pairs, setfenv, loadstring, string.byte
local rawgetmetatable = getmetatable
local jitoff = type(jit) == "table" and jit.off or nil
local function copy(t)
  local c = {}
  for k, v in pairs(t) do c[k] = v end
  return c
end
local env = {}
for _, k in ipairs({"assert", "error", "ipairs", "next", "pairs", "pcall", "print", "rawequal", "rawget",
    "rawset", "select", "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall", "_VERSION"}) do
  env[k] = G[k]
end
env.getmetatable = function(v)
  if type(v) == "string" then return nil end
  return rawgetmetatable(v)
end
local s = copy(string)
s.dump = nil
env.string = s
env.table = copy(table)
env.math = copy(math)
env.coroutine = copy(coroutine)
if type(bit) == "table" then env.bit = copy(bit) end
for name in names:gmatch("[^,]+") do env[name] = G[name] end
env.obj = G.obj
env._G = env
-- The host reads and writes obj's fields outside any protected call, where a metamethod's error
-- would end the program: its metatable is fixed empty.
setmetatable(G.obj, {__metatable = false})
-- A string's methods are a copy too, without dump, so project code changes no trusted function.
local methods = copy(string)
methods.dump = nil
rawgetmetatable("").__index = methods
local function restrict(f)
  setfenv(f, env)
  if jitoff then jitoff(f, true) end
  return f
end
local function load(text, chunkname)
  if type(text) ~= "string" then return nil, "load takes text only" end
  if byte(text, 1) == 27 then return nil, "binary chunks are refused" end
  local f, message = loadstring(text, chunkname)
  if not f then return nil, message end
  return restrict(f)
end
env.load = load
env.loadstring = load
return restrict, env
)lua";

} // namespace

ScriptPlugin::ScriptPlugin(std::string displayNameText, std::string nameText, std::string libraryName)
    : displayName(std::move(displayNameText)), name(std::move(nameText)), library(std::move(libraryName)) {}

ScriptPlugin::~ScriptPlugin() = default;

LuaBase::~LuaBase() { close(); }

LuaBase::Pool& LuaBase::threadPool() {
    std::lock_guard lock(mutex_);
    auto& pool = pools_[std::this_thread::get_id()];
    if (!pool) pool = std::make_unique<Pool>();
    return *pool;
}

lua_State* LuaBase::createLuaState(Pool& pool) {
    if (pool.depth < static_cast<int>(pool.states.size())) return pool.states[pool.depth++];
    if (pool.depth >= maxDepth) throw System::buildMessageException(statePlace, "lua recursive call limit exceeded.");
    lua_State* state = newState();
    pool.states.push_back(state);
    ++pool.depth;
    return state;
}

lua_State* LuaBase::newState() {
    std::lock_guard lock(mutex_);
    if (closed_) throw System::buildMessageException(statePlace, "script engine is closed.", name);
    module_.load(library);
    const Lua::Api& lua = module_.api();
    const auto closeState = [&lua](lua_State* state) { lua.lua_close(state); };
    std::unique_ptr<lua_State, decltype(closeState)> owned(lua.luaL_newstate(), closeState);
    lua_State* state = owned.get();
    if (!state) throw System::buildMessageException(statePlace, "luaL_newstate() failed.");
    lua.luaL_openlibs(state);
    const ScriptFunctionLists& lists = scriptFunctions();
    std::vector<Lua::Reg> global = lists.global;
    global.push_back({nullptr, nullptr});
    std::vector<Lua::Reg> object = lists.object;
    object.push_back({nullptr, nullptr});
    lua.luaL_register(state, "_G", global.data());
    lua.luaL_register(state, "obj", object.data());
    lua.lua_settop(state, 0);
    std::string names;
    for (const Lua::Reg& entry : lists.global) names += std::string(entry.name) + ",";
    if (lua.luaL_loadstring(state, sandboxSource) != 0 || (lua.lua_pushstring(state, names.c_str()), false) ||
        lua.lua_pcall(state, 1, 2, 0) != 0) {
        const char* text = lua.lua_tolstring(state, -1, nullptr);
        throw System::buildMessageException(statePlace, "script sandbox failed.", text ? text : "");
    }
    lua.lua_setfield(state, Lua::registryIndex, "lumora.sandbox");
    lua.lua_setfield(state, Lua::registryIndex, "lumora.restrict");
    lua.lua_settop(state, 0);
    created_.push_back(state);
    return owned.release();
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createEffectInstance(Effect::EffectBase& effect,
                                                                    const Effect::ScriptRecord& record,
                                                                    Effect::EffectContext* context) {
    auto instance = std::make_unique<LuaInstance>(*this);
    instance->context = context;
    instance->renderTarget = context;
    instance->effect = dynamic_cast<Effect::ScriptEffect*>(&effect);
    instance->record = &record;
    return instance;
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createMovementInstance(const Effect::MovementRun& run) {
    auto instance = std::make_unique<LuaInstance>(*this);
    instance->movementContext = run.context;
    instance->record = run.record;
    instance->movement = run.movement;
    instance->movementItem = run.item;
    instance->section = run.section;
    return instance;
}

void LuaBase::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (module_.loaded())
        for (lua_State* state : created_) module_.api().lua_close(state);
    created_.clear();
    pools_.clear();
    module_.free();
}

LuaScript::LuaScript(std::string libraryName) : LuaBase("Lua5.1.4", "lua", std::move(libraryName)) {}

LuaJitScript::LuaJitScript(std::string libraryName) : LuaBase("LuaJIT2.1", "luaJIT", std::move(libraryName)) {}

// The effects' seam over the service: an effect run on its record's engine, movement runs, and
// engines by name.
class ScriptService::Runner : public Effect::ScriptRunner {
public:
    explicit Runner(ScriptService& service) : service_(service) {}

    class EffectRun : public Effect::ScriptInstance {
    public:
        EffectRun(std::shared_ptr<const Effect::ScriptRecord> record, std::unique_ptr<ScriptPluginInstance> instance)
            : record_(std::move(record)), instance_(std::move(instance)) {}
        void setImage(Effect::ImageHandle image) override { instance_->objectImage = std::move(image); }
        void run(std::string_view code, Effect::ScriptOrigin origin) override {
            instance_->executeEffect(code, origin);
        }
        Effect::ImageHandle takeImage() override { return std::move(instance_->objectImage); }
        std::string message() const override { return instance_->messageText; }
        void setProgress(float progress) override { instance_->progress = progress; }

    private:
        std::shared_ptr<const Effect::ScriptRecord> record_; // the instance points into it
        std::unique_ptr<ScriptPluginInstance> instance_;
    };

    std::unique_ptr<Effect::ScriptInstance> createInstance(Effect::EffectBase& effect,
                                                           Effect::EffectContext* context) override {
        std::shared_ptr<const Effect::ScriptRecord> record;
        if (auto* script = dynamic_cast<Effect::ScriptEffect*>(&effect)) record = script->record;
        if (!record) {
            auto made = std::make_shared<Effect::ScriptRecord>();
            made->name = effect.name ? effect.name : "";
            record = made;
        }
        ScriptPlugin& engine = engineOf(record->engine.get());
        auto instance = engine.createEffectInstance(effect, *record, context);
        return std::make_unique<EffectRun>(std::move(record), std::move(instance));
    }

    std::shared_ptr<Effect::ScriptEngine> findEngine(const char* name) override {
        return service_.findScriptPlugin(name);
    }

    double runMovement(const Effect::MovementRun& run) override {
        if (!run.record)
            throw System::buildMessageException("Plugin::ScriptPluginInstance::executeMovement",
                                                "not movement script.");
        auto instance = engineOf(run.record->engine.get()).createMovementInstance(run);
        return instance->executeMovement(run.record->text);
    }

private:
    ScriptPlugin& engineOf(Effect::ScriptEngine* engine) {
        if (auto* plugin = dynamic_cast<ScriptPlugin*>(engine)) return *plugin;
        return *service_.findScriptPlugin(nullptr);
    }

    ScriptService& service_;
};

ScriptService::ScriptService() : runner_(std::make_unique<Runner>(*this)) {
    registerPlugin<LuaScript>();
    registerPlugin<LuaJitScript>();
}

ScriptService::ScriptService(std::vector<std::shared_ptr<ScriptPlugin>> engines)
    : runner_(std::make_unique<Runner>(*this)) {
    for (auto& engine : engines) addPlugin(std::move(engine));
}

ScriptService::~ScriptService() {
    for (auto& engine : order_) engine->close();
}

void ScriptService::addPlugin(std::shared_ptr<ScriptPlugin> engine) {
    if (plugins_.contains(engine->name)) return;
    System::Log::info("Plugin::ScriptService::registerPlugin", "register script plugin [%s]", engine->displayName);
    plugins_.emplace(engine->name, engine);
    order_.push_back(std::move(engine));
}

std::shared_ptr<ScriptPlugin> ScriptService::findScriptPlugin(const char* name) const {
    const std::string key = name ? name : "luaJIT";
    const auto found = plugins_.find(key);
    if (found == plugins_.end())
        throw System::buildMessageException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.", key);
    return found->second;
}

Effect::ScriptRunner& ScriptService::runner() { return *runner_; }

void ScriptService::reportRegistrationFailure(const std::type_info& type) {
    System::showErrorDialog(System::format("failed to register script plugin. [%s]\n\n%s", System::className(type),
                                           System::exceptionText()));
}

} // namespace Plugin
