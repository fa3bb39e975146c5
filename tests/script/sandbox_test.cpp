/*
 * Runs Lua texts on the engines under test, as project text or as a script file, and checks what
 * each origin can reach. A test passes runOn an engine, a text and mostly an origin, then compares
 * the strings that the text handed to record. A text that fails comes back as a C++ exception,
 * whose message some tests check. Calls without an origin take the trusted side, where io, os and
 * require exist. Several tests run a second text afterwards to show that the state still works.
 */
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;
using Effect::ScriptOrigin;

class Sandbox : public ScriptHost, public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(BothEngines, Sandbox, ::testing::ValuesIn(engines));

// Each text records "reached" when it got hold of something project text must not reach.
const std::vector<std::string> escapes = {
    "if os then record('reached') end",
    "if io then record('reached') end",
    "if package or require or module then record('reached') end",
    "if dofile or loadfile then record('reached') end",
    "if getfenv or setfenv or debug or jit or ffi or collectgarbage then record('reached') end",
    "if _G.io or _G._G.io or rawget(_G, 'io') then record('reached') end",
    "local f = load('return io') if f and f() then record('reached') end",
    "local f = loadstring('return os') if f and f() then record('reached') end",
    "if load(function() return 'return 1' end) then record('reached') end",
    "if loadstring('\\27LuaQ') then record('reached') end",
    "if getmetatable('') then record('reached') end",
    "if string.dump or ('').dump then record('reached') end",
    "local co = coroutine.create(function() return io or os end) local _, v = coroutine.resume(co) "
    "if v then record('reached') end",
    "local ok, v = pcall(function() return require('os') end) if ok and v then record('reached') end",
    "string.rep = function() return 'reached' end table.concat = nil",
    "io = 'reached' os = nil",
};

// The last two escapes record nothing even if their assignments get through. They overwrite
// string.rep, table.concat, io and os, so only the trusted run after the loop can show a leak:
// there string.rep must still give "xx" and table.concat must still be a function.
TEST_P(Sandbox, ProjectTextReachesNoLibraryOfFilesOrProcessesAndChangesNoTrustedFunction) {
    for (const std::string& text : escapes) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(runOn(GetParam(), text, ScriptOrigin::Project).empty());
    }
    // The same state's trusted side is unchanged and does reach them.
    EXPECT_EQ(
        runOn(GetParam(), "record(type(io) .. type(os) .. type(require) .. string.rep('x', 2) .. type(table.concat))"),
        std::vector<std::string>{"tabletablefunctionxxfunction"});
    EXPECT_EQ(runOn(GetParam(), "record(type(loadstring('return 1')))"), std::vector<std::string>{"function"});
}

TEST_P(Sandbox, ProjectTextKeepsTheSafeLibrariesAndTheScriptFunctions) {
    // The expected text in order: "3" from format, "2" from floor, "12" from concat, "2" arguments
    // counted by select, then the type names, with "true" showing that the project's _G refers to
    // itself.
    EXPECT_EQ(runOn(GetParam(),
                    "record(string.format('%d', 3) .. math.floor(2.5) .. table.concat({1, 2}) .. "
                    "tostring(select('#', 1, 2)) .. type(coroutine.wrap) .. type(obj) .. tostring(_G == _G._G) .. "
                    "type(record))",
                    ScriptOrigin::Project),
              std::vector<std::string>{"32122functiontabletruefunction"});
    EXPECT_EQ(runOn(GetParam(), "local f = load('return 1 + 1') record(tostring(f()))", ScriptOrigin::Project),
              std::vector<std::string>{"2"});
}

TEST_P(Sandbox, NoScriptGivesObjAMetatableThatTheHostWouldTrip) {
    for (ScriptOrigin origin : {ScriptOrigin::Project, ScriptOrigin::ScriptFile}) {
        // Clearing ox first leaves a missing field, so a host access to it would go through
        // __index or __newindex and raise an error. The run has to fail instead of leaving such a
        // metatable in place.
        EXPECT_THROW(runOn(GetParam(), "obj.ox = nil setmetatable(obj, {__index = error, __newindex = error})", origin),
                     std::exception);
        // Lua's getmetatable returns the __metatable field when there is one. The answer false,
        // where a plain table would give nil, shows that field is set, and the same field makes
        // setmetatable refuse.
        EXPECT_EQ(runOn(GetParam(), "obj.ox = nil record(tostring(getmetatable(obj)))", origin),
                  std::vector<std::string>{"false"});
    }
}

TEST_P(Sandbox, BinaryChunksAreRefused) {
    for (ScriptOrigin origin : {ScriptOrigin::Project, ScriptOrigin::ScriptFile}) {
        try {
            // The escape byte 0x1b opens a precompiled Lua chunk. Script files are refused here
            // too, although they are trusted with the libraries.
            runOn(GetParam(), "\x1bLuaQ\x01\x04\x08", origin);
            ADD_FAILURE() << "a binary chunk ran";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "binary chunks are refused.");
        }
    }
}

TEST_P(Sandbox, ProjectCodeThatNeverEndsIsStoppedAndTheStateRunsOn) {
    // The second text is a tail call, which uses no more stack, so no stack overflow ends it. The
    // third catches errors with pcall inside an outer loop, so stopping the inner loop once is not
    // enough.
    for (const char* text : {"while true do end", "local function f() return f() end f()",
                             "while true do pcall(function() while true do end end) end"}) {
        SCOPED_TRACE(text);
        try {
            runOn(GetParam(), text, ScriptOrigin::Project);
            ADD_FAILURE() << "ended";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("ran too long"), std::string::npos) << error.what();
        }
        EXPECT_EQ(runOn(GetParam(), "record('on')", ScriptOrigin::Project), std::vector<std::string>{"on"});
    }
    // A script file's loop is its own business: a long one ends normally.
    EXPECT_EQ(runOn(GetParam(), "local n = 0 for i = 1, 3000000 do n = n + 1 end record(tostring(n))"),
              std::vector<std::string>{"3000000"});
}

const std::string thrownText = "broken: " + std::string(200, 'x');

int throwingFunction(lua_State*) { throw std::runtime_error(thrownText); }

class ThrowingFunction : public Sandbox {
protected:
    Plugin::ScopedScriptFunction fail_{true, "fail", &Plugin::guarded<&throwingFunction>};
};

// ThrowingFunction is a suite of its own and needs its own instantiation; the one for Sandbox does
// not cover derived fixtures.
INSTANTIATE_TEST_SUITE_P(BothEngines, ThrowingFunction, ::testing::ValuesIn(engines));

TEST_P(ThrowingFunction, AFunctionThrowingTenThousandTimesLeavesTheStateWhole) {
    // Collecting before both readings compares live memory only. The count is in kilobytes, so 64
    // over 10000 failures allows under 7 bytes each. thrownText holds no quote or backslash and
    // can stand inside the Lua quotes.
    const std::string code = "collectgarbage() local before = collectgarbage('count') local same = 0 "
                             "for i = 1, 10000 do local ok, e = pcall(fail) if not ok and e == '" +
                             thrownText +
                             "' then same = same + 1 end end collectgarbage() "
                             "record(tostring(same)) record(tostring(collectgarbage('count') - before < 64))";
    EXPECT_EQ(runOn(GetParam(), code), (std::vector<std::string>{"10000", "true"}));
    EXPECT_EQ(runOn(GetParam(), "record('whole')"), std::vector<std::string>{"whole"});
    try {
        runOn(GetParam(), "fail()");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        // Only the end is compared, so text placed before the message is accepted here, while
        // pcall above must give exactly thrownText.
        EXPECT_TRUE(std::string(error.what()).ends_with(thrownText)) << error.what();
    }
}

} // namespace
