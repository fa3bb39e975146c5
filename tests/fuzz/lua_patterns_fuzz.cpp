// The pattern functions that project text gets (script/pattern_functions.h) read patterns out of
// project files. Against the runtime's own string functions on the same subject and pattern:
// find, match, gsub and every match of gmatch answer the same values, or fail with the same
// message, on Lua 5.1 and on LuaJIT.
//
// Input: a first byte (bit 0: LuaJIT, bits 1-4: the subject's length), the subject, then the
// pattern. Subjects and patterns stay short, so that the runtime's matcher (which the bounded one
// exists to replace) never takes long.
#include "platform/lua/lua_module.h"
#include "script/pattern_functions.h"
#include "script/script_limits.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using FuzzSupport::check;

constexpr std::size_t longestPattern = 12;

// Runs the same calls through both tables and answers the two descriptions.
constexpr const char* compare = R"lua(
local s, p = ...
local function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[i] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(parts, ',')
end
local function all(lib)
  local parts = {show(pcall(lib.find, s, p)), show(pcall(lib.find, s, p, 2)), show(pcall(lib.match, s, p)),
                 show(pcall(lib.gsub, s, p, '<%0%1>')), show(pcall(lib.gsub, s, p, '%%', 1))}
  local ok, iterator = pcall(lib.gmatch, s, p)
  if ok then
    for k = 1, 20 do
      local r = {pcall(iterator)}
      parts[#parts + 1] = show(unpack(r))
      if not r[1] or r[2] == nil then break end
    end
  end
  return table.concat(parts, '|')
end
return all(string), all(bounded)
)lua";

struct Runtime {
    Lua::Module module;
    lua_State* state = nullptr;
    Plugin::StateMemory memory;

    explicit Runtime(const char* library) {
        module.load(library);
        const Lua::Api& lua = module.api();
        state = lua.luaL_newstate();
        lua.luaL_openlibs(state);
        memory.attach(lua, state);
        Plugin::pushHostFunctions(lua, state, std::string(library).find("jit") != std::string::npos);
        lua.lua_setfield(state, Lua::globalsIndex, "bounded");
    }
    ~Runtime() {
        memory.detach(module.api(), state);
        module.api().lua_close(state);
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
};

Runtime& runtime(bool jit) {
    static Runtime lua("liblua5.1.so.0");
    static Runtime luajit("libluajit-5.1.so.2");
    return jit ? luajit : lua;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool jit = (data[0] & 1) != 0;
    const std::size_t subjectLength = std::min<std::size_t>((data[0] >> 1) & 15, size - 1);
    const std::string_view rest = FuzzSupport::asText(data + 1, size - 1);
    const std::string subject(rest.substr(0, subjectLength));
    const std::string pattern(rest.substr(subjectLength));
    if (pattern.size() > longestPattern) return 0;

    Runtime& run = runtime(jit);
    const Lua::Api& lua = run.module.api();
    // The functions reach the runtime through the running one, as inside a script run.
    const Plugin::RunBound bound(lua, run.state, run.memory, false);
    lua.lua_settop(run.state, 0);
    check(lua.luaL_loadstring(run.state, compare) == 0, "the comparison compiles");
    lua.lua_pushlstring(run.state, subject.data(), subject.size());
    lua.lua_pushlstring(run.state, pattern.data(), pattern.size());
    check(lua.lua_pcall(run.state, 2, 2, 0) == 0, "the comparison runs");
    std::size_t ownLength = 0, boundedLength = 0;
    const char* own = lua.lua_tolstring(run.state, 1, &ownLength);
    const char* bounded = lua.lua_tolstring(run.state, 2, &boundedLength);
    check(own && bounded && std::string_view(own, ownLength) == std::string_view(bounded, boundedLength),
          "the bounded functions answer as the runtime's");
    lua.lua_settop(run.state, 0);
    lua.lua_gc(run.state, Lua::gcCollect, 0);
    return 0;
}
