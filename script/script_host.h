#pragma once
// The script service and its engines. Two engines run Lua: "lua" (Lua 5.1) and "luaJIT" (LuaJIT
// 2.1, the default). An engine opens its runtime when it first needs a state and closes it with
// every state when it is closed. States are pooled per render thread and per nesting depth (at
// most 4 deep): globals a script sets stay in its state for the next run at that depth on that
// thread. Each state also keeps the restricted environment in which project text runs.
#include "effect/script_runner.h"
#include "platform/lua/lua_module.h"
#include "script/script_limits.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Effect {
class ScriptEffect;
}

namespace Plugin {

class ScriptPluginInstance;
class LuaInstance;

class ScriptPlugin : public Effect::ScriptEngine {
public:
    ScriptPlugin(std::string displayName, std::string name, std::string library);
    ~ScriptPlugin() override;
    const std::string& engineName() const override { return name; }

    // The instance of one effect run; context null when no frame is rendered.
    virtual std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                                       const Effect::ScriptRecord& record,
                                                                       Effect::EffectContext* context) = 0;
    virtual std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::MovementRun& run) = 0;
    // Closes every state and the runtime; later runs raise.
    virtual void close() = 0;
    // The most memory each state may hold, in bytes (0: no limit); for states made before too.
    virtual void setMemoryLimit(std::size_t bytes) = 0;

    const std::string displayName; // "Lua5.1.4", "LuaJIT2.1"; in log lines
    const std::string name; // the key of the service's map
    const std::string library; // the runtime's soname
};

class LuaBase : public ScriptPlugin {
public:
    static constexpr int maxDepth = 4;

    using ScriptPlugin::ScriptPlugin;
    ~LuaBase() override;

    std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                               const Effect::ScriptRecord& record,
                                                               Effect::EffectContext* context) override;
    std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::MovementRun& run) override;
    void close() override;
    void setMemoryLimit(std::size_t bytes) override;

    // A state and what the host keeps of it.
    struct State {
        lua_State* lua = nullptr;
        StateMemory memory;
        bool projectStrings = false; // strings' methods are project text's own
    };
    // The states of one thread, by depth, and how many are in use.
    struct Pool {
        std::vector<State*> states;
        int depth = 0;
    };
    // The calling thread's pool.
    Pool& threadPool();
    // Takes the state for the next depth of the pool, making it on first use (the runtime is
    // opened then). "lua recursive call limit exceeded." past 4 deep.
    State& createLuaState(Pool& pool);
    const Lua::Api& api() const { return module_.api(); }
    bool jit() const { return name == "luaJIT"; }
    // True when a script's error is to be logged: the first time the script (its name and the
    // text that failed) fails with this message, and whenever the message differs from the one
    // logged last for it. Edited text is another script. Any thread.
    bool firstFailure(const std::string& scriptName, const std::string& text, const std::string& message);

private:
    State& newState();

    std::mutex mutex_; // the pools' map, the runtime's opening and closing, the states' limits
    Lua::Module module_;
    std::unordered_map<std::thread::id, std::unique_ptr<Pool>> pools_;
    std::vector<std::unique_ptr<State>> created_; // every state in creation order, closed in that order
    std::size_t memoryLimit_ = defaultMemoryLimit;
    bool closed_ = false;
    std::mutex failuresMutex_;
    std::unordered_map<std::string, std::string> failures_; // script key: the message logged last
};

class LuaScript : public LuaBase {
public:
    explicit LuaScript(std::string library = "liblua5.1.so.0");
};

class LuaJitScript : public LuaBase {
public:
    explicit LuaJitScript(std::string library = "libluajit-5.1.so.2");
};

class ScriptService {
public:
    // Registers "lua" and then "luaJIT"; opens no runtime.
    ScriptService();
    // Registers the given engines in order instead (tests: a stub runtime).
    explicit ScriptService(std::vector<std::shared_ptr<ScriptPlugin>> engines);
    // Closes every engine: each state, then each runtime ("free script module").
    ~ScriptService();
    ScriptService(const ScriptService&) = delete;
    ScriptService& operator=(const ScriptService&) = delete;

    // Builds the engine T and adds it under its name (a name already present keeps its engine),
    // with an INFO line; a failure shows the error box and start-up goes on without it.
    template <typename T>
    void registerPlugin() {
        try {
            addPlugin(std::make_shared<T>());
        } catch (...) {
            reportRegistrationFailure(typeid(T));
        }
    }
    void addPlugin(std::shared_ptr<ScriptPlugin> engine);

    // Null names "luaJIT"; an unknown name (names are exact) raises "not found script plugin."
    // with the name as note.
    std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name) const;

    // The seam the effects run scripts through; installed by the program's start-up step.
    Effect::ScriptRunner& runner();
    // The most memory in bytes that each Lua state of every engine may hold (defaultMemoryLimit
    // until set); 0 sets no limit.
    void setMemoryLimit(std::size_t bytes);

private:
    static void reportRegistrationFailure(const std::type_info& type);

    class Runner;
    std::unordered_map<std::string, std::shared_ptr<ScriptPlugin>> plugins_;
    std::vector<std::shared_ptr<ScriptPlugin>> order_;
    std::unique_ptr<Runner> runner_;
};

} // namespace Plugin
