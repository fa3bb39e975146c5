#pragma once
// Small pieces that the script functions of several files share: the running instance, the
// signed 32-bit integer reader and the source of the script's log lines.
#include "foundation/exception.h"
#include "script/script_instance.h"

#include <cstdint>
#include <string>

namespace Plugin::ScriptSupport {

inline ScriptPluginInstance& running() {
    ScriptPluginInstance* instance = currentScriptInstance();
    if (!instance) throw System::buildMessageException("Plugin::currentScriptInstance", "no script is running.");
    return *instance;
}

// luaL_checkinteger, used as a signed 32-bit value (the low 32 bits).
inline std::int32_t checkInteger(const Lua::Api& lua, lua_State* state, int index) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(lua.luaL_checkinteger(state, index)));
}

inline std::string displayName(const ScriptPluginInstance& instance) {
    return instance.record ? instance.record->name : std::string();
}

// The effect or movement context of the run, or none.
inline const Effect::EffectContextCommon* runContext(const ScriptPluginInstance& instance) {
    return instance.context ? instance.context : instance.movementContext;
}

} // namespace Plugin::ScriptSupport
