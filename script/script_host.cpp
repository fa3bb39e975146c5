/*
 * Makes the Lua states that scripts run in and joins the effects to the engines that own those
 * states. An engine keeps a pool of states per thread, indexed by nesting depth, so a nested run
 * gets a state of its own. A new state first receives the host's functions, then runs the sandbox
 * source once, and what that returns is stored in the registry for use around project text.
 * Effects and movements come in through ScriptService::Runner, which takes the engine from the
 * script record, or the default one, and has it make an instance for the run. States outlive the
 * instances and are closed with their engine, after which the engine makes no new ones.
 */
#include "script/script_host.h"

#include "effect/script_effect.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "media/resource_buffer.h"
#include "script/pattern_functions.h"
#include "script/script_functions.h"
#include "script/script_instance.h"

#include <algorithm>

namespace Plugin {

namespace {

// The place named in the exceptions of both createLuaState and newState.
constexpr const char* statePlace = "Plugin::LuaBase::createLuaState";

// What the sandbox source returns, kept in the registry under these names.
constexpr int sandboxResults = 7;
// The order must match the return statement at the end of the sandbox source: restrict goes with
// the first key, the project's copy of the string library with the last. A value added there needs
// a key here and a higher sandboxResults, or the results are stored under the wrong names.
constexpr const char* sandboxKeys[sandboxResults] = {"lumora.restrict",     "lumora.sandbox",    "lumora.sweep",
                                                     "lumora.reaches",      "lumora.stringmeta", "lumora.trustedstring",
                                                     "lumora.projectstring"};

// Run once in every new state with the names of the "_G" functions, the host's string and call
// functions (pattern_functions.h) and whether the runtime is LuaJIT. Builds the restricted
// environment that project text runs in, the function that moves a chunk into it, and the
// functions the host calls around project text; returns them for the registry. The environment is
// the state's own, so project code keeps its globals between runs, and nothing in it leads back to
// the real globals: copies of the libraries, no environment or debug functions, strings' metatable
// hidden, load taking text only. Project text gets string functions whose work counts against its
// bound, an xpcall whose handler runs under the bound too (the runtimes call a handler with hooks
// off), and a print that goes to the log.
constexpr const char* sandboxSource = R"lua(
local names, host, jit = ...
local G = _G
local type, next, pairs, ipairs, select, tostring = type, next, pairs, ipairs, select, tostring
local rawget, rawset, pcall, error = rawget, rawset, pcall, error
local setfenv, getfenv, loadstring, byte, concat = setfenv, getfenv, loadstring, string.byte, table.concat
local rawgetmetatable, realmetatable, getupvalue = getmetatable, debug.getmetatable, debug.getupvalue
local jitoff = jit and G.jit.off or nil
local function copy(t)
  local c = {}
  for k, v in pairs(t) do c[k] = v end
  return c
end

-- LuaJIT counts no C levels: a function that calls back into Lua (a comparator, a replacement, a
-- coroutine, tostring) could recurse until the C stack ends. Each level looks for room first; the
-- tail call leaves the function's errors naming the caller's place, as before.
if jit then
  local room = host.room
  local function checked(f)
    return function(...)
      if not room() then error("C stack overflow", 2) end
      return f(...)
    end
  end
  string.gsub = checked(string.gsub)
  table.sort = checked(table.sort)
  if table.foreach then table.foreach = checked(table.foreach) end
  if table.foreachi then table.foreachi = checked(table.foreachi) end
  G.print = checked(G.print)
  G.load = checked(G.load)
  -- Nor does it limit coroutines resumed inside one another, which need little of the C stack
  -- but each their own memory.
  local create, resume, enter, leave = coroutine.create, coroutine.resume, host.enter, host.leave
  coroutine.resume = function(co, ...)
    if type(co) ~= "thread" then return resume(co, ...) end
    if not enter() then error("C stack overflow", 2) end
    return leave(resume(co, ...))
  end
  local function rethrow(ok, ...)
    if ok then return ... end
    local e = ...
    if type(e) == "string" then error(e, 2) end
    error(e, 0)
  end
  coroutine.wrap = function(f)
    local made, co = pcall(create, f)
    if not made then error("bad argument #1 to 'wrap' (Lua function expected)", 2) end
    return function(...)
      if not enter() then error("C stack overflow", 2) end
      return rethrow(leave(resume(co, ...)))
    end
  end
end

local env = {}
for _, k in ipairs({"assert", "error", "ipairs", "next", "pairs", "pcall", "rawequal", "rawget", "rawset",
    "select", "setmetatable", "tonumber", "tostring", "type", "unpack", "_VERSION"}) do
  env[k] = G[k]
end
env.getmetatable = function(v)
  if type(v) == "string" then return nil end
  return rawgetmetatable(v)
end
local function finish(handler, ok, ...)
  if ok then return true, ... end
  local handled, result = pcall(handler, (...))
  if handled then return false, result end
  return false, "error in error handling"
end
env.xpcall = function(...)
  local f, handler = ...
  if jit then
    if type(handler) ~= "function" then
      local got = select("#", ...) < 2 and "no value" or type(handler)
      error("bad argument #2 to 'xpcall' (function expected, got " .. got .. ")", 2)
    end
    return finish(handler, pcall(f, select(3, ...)))
  end
  if select("#", ...) < 2 then error("bad argument #2 to 'xpcall' (value expected)", 2) end
  return finish(handler, pcall(f))
end
local debugprint = G.debug_print
env.print = function(...)
  local parts = {}
  for i = 1, select("#", ...) do
    local text = tostring((select(i, ...)))
    if type(text) ~= "string" then error("'tostring' must return a string to 'print'", 2) end
    parts[i] = text
  end
  debugprint(concat(parts, "\t"))
end
local s = copy(string)
s.dump = nil
for _, k in ipairs({"find", "match", "gmatch", "gsub", "rep"}) do s[k] = host[k] end
env.string = s
env.table = copy(table)
env.math = copy(math)
env.coroutine = copy(coroutine)
-- A function made by coroutine.wrap holds its coroutine where no walk sees it: it is remembered.
local wrapped = setmetatable({}, {__mode = "k"})
do
  local wrap = coroutine.wrap
  env.coroutine.wrap = function(f)
    local w = wrap(f)
    wrapped[w] = true
    return w
  end
end
if type(G.bit) == "table" then env.bit = copy(G.bit) end
for name in names:gmatch("[^,]+") do env[name] = G[name] end
env.obj = G.obj
env._G = env
-- The host reads and writes obj's fields outside any protected call, where a metamethod's error
-- would end the program: its metatable is fixed empty.
setmetatable(G.obj, {__metatable = false})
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

-- Whether a value leads to project code: a function of the environment above, a coroutine, or a
-- table, metatable or C function's upvalue that holds one. Trusted code must never call into it.
local function reachesProject(value)
  local kind = type(value)
  if kind ~= "table" and kind ~= "function" and kind ~= "thread" then return false end
  local seen, pending, n = {}, {value}, 1
  while n > 0 do
    local v = pending[n]
    pending[n] = nil
    n = n - 1
    kind = type(v)
    if kind == "thread" then return true end
    if (kind == "table" or kind == "function") and not seen[v] then
      seen[v] = true
      if kind == "function" then
        if wrapped[v] or getfenv(v) == env then return true end
        for i = 1, 255 do
          local name, up = getupvalue(v, i)
          if name == nil then break end
          -- A C function's upvalues are unnamed: a coroutine.wrap of project code hides one there.
          if name == "" then
            n = n + 1
            pending[n] = up
          end
        end
      else
        local meta = realmetatable(v)
        if meta ~= nil then
          n = n + 1
          pending[n] = meta
        end
        for k, x in next, v do
          pending[n + 1], pending[n + 2] = k, x
          n = n + 2
        end
      end
    end
  end
  return false
end

-- After project text ran: obj's script functions are the host's again, and nothing in obj leads to
-- project code, which a trusted script could call later without a bound.
local hostobj = {}
for k, v in pairs(G.obj) do
  if type(v) == "function" then hostobj[k] = v end
end
local function sweep()
  local o = rawget(G, "obj")
  if type(o) ~= "table" then return end
  for k, f in next, hostobj do
    local v = rawget(o, k)
    if v ~= f and (type(v) ~= "function" or reachesProject(v)) then rawset(o, k, f) end
  end
  for k, v in next, o do
    if hostobj[k] ~= v and (reachesProject(k) or reachesProject(v)) then rawset(o, k, nil) end
  end
end

return restrict, env, sweep, reachesProject, rawgetmetatable(""), string, s
)lua";

} // namespace

ScriptPlugin::ScriptPlugin(std::string displayNameText, std::string nameText, std::string libraryName)
    : displayName(std::move(displayNameText)), name(std::move(nameText)), library(std::move(libraryName)) {}

ScriptPlugin::~ScriptPlugin() = default;

// The service may have closed the engine already. A second close finds created_ empty, so no state
// is closed twice.
LuaBase::~LuaBase() { close(); }

// The returned reference is used after the lock is gone. It stays good while other threads add
// their pools, because the map holds pointers and a Pool itself does not move; close() ends its
// life.
LuaBase::Pool& LuaBase::threadPool() {
    std::lock_guard lock(mutex_);
    auto& pool = pools_[std::this_thread::get_id()];
    if (!pool) pool = std::make_unique<Pool>();
    return *pool;
}

// Hands out the state at the current depth and counts the depth up. With two states pooled and
// depth 1, states[1] is reused and depth becomes 2; a run nested inside that one finds depth equal
// to the size and gets a new state. The limit needs checking only on that path, as reuse cannot go
// deeper than states already made.
LuaBase::State& LuaBase::createLuaState(Pool& pool) {
    if (pool.depth < static_cast<int>(pool.states.size())) return *pool.states[pool.depth++];
    if (pool.depth >= maxDepth) throw System::buildMessageException(statePlace, "lua recursive call limit exceeded.");
    // The depth is raised after the state exists, so an exception from newState leaves the pool's
    // count as it was.
    State& state = newState();
    pool.states.push_back(&state);
    ++pool.depth;
    return state;
}

// Builds one complete state under the engine's lock, so createLuaState must not hold mutex_ when
// it calls this. Until the state is released to its record at the end, an exception closes it
// through `owned`.
LuaBase::State& LuaBase::newState() {
    std::lock_guard lock(mutex_);
    // Checked under the same lock that close() takes, so a thread that waited while the engine was
    // closing cannot load the library again.
    if (closed_) throw System::buildMessageException(statePlace, "script engine is closed.", name);
    module_.load(library);
    const Lua::Api& lua = module_.api();
    auto record = std::make_unique<State>();
    // The memory accounting is detached before lua_close, the same order as in close().
    const auto closeState = [&lua, &record](lua_State* state) {
        record->memory.detach(lua, state);
        lua.lua_close(state);
    };
    // Declared after `record`, so on an early exit it is destroyed first, while the record whose
    // memory the deleter uses still exists. The deleter is not called for a null pointer, so a
    // failed luaL_newstate needs no special care.
    std::unique_ptr<lua_State, decltype(closeState)> owned(lua.luaL_newstate(), closeState);
    lua_State* state = owned.get();
    if (!state) throw System::buildMessageException(statePlace, "luaL_newstate() failed.");
    // Attached before the libraries are opened, so that what they allocate comes after the
    // accounting and its limit are in place.
    record->memory.attach(lua, state);
    record->memory.limit = memoryLimit_;
    lua.luaL_openlibs(state);
    // luaL_register reads entries until one with a null name. The terminator is added to copies,
    // so the shared lists stay free of it and can still be extended and walked by name below.
    const ScriptFunctionLists& lists = scriptFunctions();
    std::vector<Lua::Reg> global = lists.global;
    global.push_back({nullptr, nullptr});
    std::vector<Lua::Reg> object = lists.object;
    object.push_back({nullptr, nullptr});
    lua.luaL_register(state, "_G", global.data());
    lua.luaL_register(state, "obj", object.data());
    // luaL_register leaves each table on the stack; they are dropped so that the sandbox chunk
    // starts at the bottom.
    lua.lua_settop(state, 0);
    // Joined as "mes,rand,": the sandbox splits the text at the commas and copies each named
    // function into the project environment. The trailing comma is harmless, since the pattern
    // matches only non-empty pieces.
    std::string names;
    for (const Lua::Reg& entry : lists.global) names += std::string(entry.name) + ",";
    // A state can be made while another run is under way on this thread, so the earlier pointer is
    // kept and put back once the chunk has succeeded or failed.
    const Lua::Api* const savedApi = runningApi;
    runningApi = &lua;
    // The steps depend on their order: the chunk goes on the stack first, then its three arguments
    // as the source reads them (names, host, jit), then the call. If the source does not compile,
    // && skips the rest and the message is on top of the stack, as it is after a failed call.
    const bool built = lua.luaL_loadstring(state, sandboxSource) == 0 &&
                       (lua.lua_pushstring(state, names.c_str()), pushHostFunctions(lua, state, jit()),
                        lua.lua_pushboolean(state, jit() ? 1 : 0), lua.lua_pcall(state, 3, sandboxResults, 0) == 0);
    runningApi = savedApi;
    if (!built) {
        // The message belongs to the Lua state, so it is read here, before leaving the function
        // closes that state.
        const char* text = lua.lua_tolstring(state, -1, nullptr);
        throw System::buildMessageException(statePlace, "script sandbox failed.", text ? text : "");
    }
    // lua_setfield pops the top value, and the last result is on top, so the keys are walked
    // backwards: index 6 takes the project's string functions first and index 0 takes restrict
    // last.
    for (int k = sandboxResults - 1; k >= 0; --k) lua.lua_setfield(state, Lua::registryIndex, sandboxKeys[k]);
    lua.lua_settop(state, 0);
    // From here close() is responsible for the state, not `owned`. The record is held by pointer,
    // so the reference returned and the one kept in the pool survive growth of created_.
    record->lua = owned.release();
    created_.push_back(std::move(record));
    return *created_.back();
}

// The instance keeps the address of the record and the context without owning them, so the caller
// must keep both alive as long as it; EffectRun does so for the record. An effect that is not a
// ScriptEffect leaves the instance's effect null.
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

// Fills the movement fields and does not set effect or renderTarget. The pointers are borrowed
// from the run, which must outlive the instance; runMovement keeps the instance for a single call.
std::unique_ptr<ScriptPluginInstance> LuaBase::createMovementInstance(const Effect::MovementRun& run) {
    auto instance = std::make_unique<LuaInstance>(*this);
    instance->movementContext = run.context;
    instance->record = run.record;
    instance->movement = run.movement;
    instance->movementItem = run.item;
    instance->section = run.section;
    return instance;
}

// The order matters: lua_close is code of the loaded library, so the states go before the module
// is freed. The pools hold pointers into created_ and are emptied with it. Every Pool and State
// reference handed out earlier is dead afterwards, so no script of this engine may still be
// running.
void LuaBase::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (module_.loaded()) {
        for (const auto& state : created_) {
            state->memory.detach(module_.api(), state->lua);
            module_.api().lua_close(state->lua);
        }
    }
    created_.clear();
    pools_.clear();
    module_.free();
}

// Reaches the states that exist now and, through memoryLimit_, those that newState makes later.
void LuaBase::setMemoryLimit(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    memoryLimit_ = bytes;
    for (const auto& state : created_) state->memory.limit = bytes;
}

// Tells whether a failure is news: true for the first one of a script text and whenever the
// message differs from the previous one. The messages A, A, B, A in a row give true, false, true,
// true, since only the latest is remembered. An edited text has a new hash and so starts afresh.
bool LuaBase::firstFailure(const std::string& scriptName, const std::string& text, const std::string& message) {
    // Keyed by the text's hash: the texts of project scripts are long and many.
    const std::string key = scriptName + '\n' + std::to_string(std::hash<std::string>{}(text));
    // A mutex of its own, because mutex_ is held for the whole making of a state and a failure
    // report should not wait for that.
    std::lock_guard lock(failuresMutex_);
    // A long session of edits leaves many scripts behind; forgetting them only logs one again.
    if (failures_.size() >= 1024 && !failures_.contains(key)) failures_.clear();
    // try_emplace leaves an existing entry alone, so its value is still the previous message when
    // it is compared below.
    auto [entry, added] = failures_.try_emplace(key, message);
    if (added) return true;
    if (entry->second == message) return false;
    entry->second = message;
    return true;
}

// The second name is the key that ScriptService looks engines up by; the first is for display.
LuaScript::LuaScript(std::string libraryName) : LuaBase("Lua5.1.4", "lua", std::move(libraryName)) {}

// findScriptPlugin falls back to the name "luaJIT", so the two spellings must stay equal.
LuaJitScript::LuaJitScript(std::string libraryName) : LuaBase("LuaJIT2.1", "luaJIT", std::move(libraryName)) {}

// The effects' seam over the service: an effect run on its record's engine, movement runs, and
// engines by name.
class ScriptService::Runner : public Effect::ScriptRunner {
public:
    explicit Runner(ScriptService& service) : service_(service) {}

    // One run of an effect script: the image is put in, the code is run, and the image and message
    // are taken out. The script may replace the image on the way, as filterObjectImage does, and
    // `mes` appends to the message.
    class EffectRun : public Effect::ScriptInstance {
    public:
        EffectRun(std::shared_ptr<const Effect::ScriptRecord> record, std::unique_ptr<ScriptPluginInstance> instance)
            : record_(std::move(record)), instance_(std::move(instance)) {}
        void setImage(Effect::ImageHandle image) override { instance_->objectImage = std::move(image); }
        void run(std::string_view code, Effect::ScriptOrigin origin) override {
            instance_->executeEffect(code, origin);
        }
        // Moves the image out of the instance, so it is to be called once, after the code has run.
        Effect::ImageHandle takeImage() override { return std::move(instance_->objectImage); }
        std::string message() const override { return instance_->messageText; }
        void setProgress(float progress) override { instance_->progress = progress; }

    private:
        std::shared_ptr<const Effect::ScriptRecord> record_; // the instance points into it
        // Declared after record_, so it is destroyed first, while the record is still held.
        std::unique_ptr<ScriptPluginInstance> instance_;
    };

    // Shares ownership of the script's record with the run, so replacing the effect's record
    // meanwhile does not pull it away. An effect without one gets a fresh record carrying just its
    // name, which lets the code below rely on a record being there.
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
        // Moving the shared pointer hands over ownership but does not move the record, so the
        // address the instance took above remains right.
        return std::make_unique<EffectRun>(std::move(record), std::move(instance));
    }

    // Does not return null: an unknown name throws, and a null name gives the default engine.
    std::shared_ptr<Effect::ScriptEngine> findEngine(const char* name) override {
        return service_.findScriptPlugin(name);
    }

    // Makes an instance for this one evaluation and runs the record's own text. The record is
    // checked first because both the engine and the text are read from it.
    double runMovement(const Effect::MovementRun& run) override {
        if (!run.record)
            throw System::buildMessageException("Plugin::ScriptPluginInstance::executeMovement",
                                                "not movement script.");
        auto instance = engineOf(run.record->engine.get()).createMovementInstance(run);
        return instance->executeMovement(run.record->text);
    }

private:
    // A null engine, or one that is not a ScriptPlugin, falls back to the default. The shared
    // pointer returned by the lookup is gone after the return, but the service's own tables still
    // hold the engine, so the reference stays good while the service lives.
    ScriptPlugin& engineOf(Effect::ScriptEngine* engine) {
        if (auto* plugin = dynamic_cast<ScriptPlugin*>(engine)) return *plugin;
        return *service_.findScriptPlugin(nullptr);
    }

    ScriptService& service_;
};

// The runner is made before any engine is registered; it just stores the reference to the service
// and looks engines up when it is called.
ScriptService::ScriptService() : runner_(std::make_unique<Runner>(*this)) {
    registerPlugin<LuaScript>();
    registerPlugin<LuaJitScript>();
}

// Uses the given engines in place of the built-in ones. Without one named "luaJIT", scripts whose
// record has no engine fail in findScriptPlugin.
ScriptService::ScriptService(std::vector<std::shared_ptr<ScriptPlugin>> engines)
    : runner_(std::make_unique<Runner>(*this)) {
    for (auto& engine : engines) addPlugin(std::move(engine));
}

// Closes the engines explicitly, since shared pointers given out by findEngine may keep them alive
// beyond the service. Such an engine still exists, but throws when asked for a new state.
ScriptService::~ScriptService() {
    for (auto& engine : order_) engine->close();
}

// The first engine of a name wins; a later one is dropped without a log line. plugins_ serves the
// lookup by name, while order_ keeps the order of registration for closing and for the memory
// limit.
void ScriptService::addPlugin(std::shared_ptr<ScriptPlugin> engine) {
    if (plugins_.contains(engine->name)) return;
    System::Log::info("Plugin::ScriptService::registerPlugin", "register script plugin [%s]", engine->displayName);
    plugins_.emplace(engine->name, engine);
    // Moved last, because the log line and the map entry above still need the pointer.
    order_.push_back(std::move(engine));
}

// A null name means the default engine, while an empty string is looked up as it is and throws
// unless an engine has that name.
std::shared_ptr<ScriptPlugin> ScriptService::findScriptPlugin(const char* name) const {
    const std::string key = name ? name : "luaJIT";
    const auto found = plugins_.find(key);
    if (found == plugins_.end())
        throw System::buildMessageException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.", key);
    return found->second;
}

Effect::ScriptRunner& ScriptService::runner() { return *runner_; }

// Applies to the engines registered so far; one added later keeps its own limit until this is
// called again.
void ScriptService::setMemoryLimit(std::size_t bytes) {
    for (auto& engine : order_) engine->setMemoryLimit(bytes);
}

void ScriptService::reportRegistrationFailure(const std::type_info& type) {
    System::showErrorDialog(System::format("failed to register script plugin. [%s]\n\n%s", System::className(type),
                                           System::exceptionText()));
}

} // namespace Plugin
