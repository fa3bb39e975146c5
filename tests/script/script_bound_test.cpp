#include "effect/effect_item_value.h"
#include "model/project_lock.h"
#include "script/script_limits.h"
#include "tests/captured_log.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ScriptTest;
using Effect::ScriptOrigin;

class ScriptBounds : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    // Scripts that fill the memory stop at a limit far below the default.
    ScriptBounds() { service->setMemoryLimit(memoryLimit); }
    static constexpr std::size_t memoryLimit = std::size_t{64} << 20;

    // The message of the error the run raises; the run must end.
    std::string failure(const std::string& code, ScriptOrigin origin) {
        try {
            runOn(GetParam(), code, origin);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "<no error>";
    }
    // The state still runs afterwards.
    void expectStateRunsOn() {
        for (ScriptOrigin origin : {ScriptOrigin::Project, ScriptOrigin::ScriptFile})
            EXPECT_EQ(runOn(GetParam(), "record('on')", origin), std::vector<std::string>{"on"});
    }
};

INSTANTIATE_TEST_SUITE_P(BothEngines, ScriptBounds, ::testing::ValuesIn(engines));

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Project code that would never end, through doors the VM's instruction hook does not watch.
TEST_P(ScriptBounds, ProjectTextEndsWhereverItLoops) {
    const std::string pathological = "string.rep('a', 40), string.rep('a*', 40) .. 'b'";
    for (const std::string& code : std::vector<std::string>{
             "xpcall(function() while true do end end, function() while true do end end)",
             "xpcall(function() error('x') end, function() while true do end end)",
             "while true do xpcall(function() error('x') end, function() while true do end end) end",
             "string.find(" + pathological + ")",
             "string.match(" + pathological + ")",
             "local s, p = " + pathological + " s:find(p)",
             "local s, p = " + pathological + " for m in s:gmatch(p) do end",
             "local s, p = " + pathological + " s:gsub(p, '')",
             "while true do pcall(string.find, " + pathological + ") end",
             "while true do local _ = ('x'):rep(0) .. string.rep('', 2147483647) end",
         }) {
        SCOPED_TRACE(code);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(contains(failure(code, ScriptOrigin::Project), "ran too long"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        expectStateRunsOn();
    }
}

// A call into C that takes long counts as one instruction: the deadline stops the run at the next
// one, not some hundred calls later when the instruction hook would look.
TEST_P(ScriptBounds, LongCallsIntoCAreStoppedAtTheDeadline) {
    // Calls long enough that the hook would look only a minute after the deadline.
    service->setMemoryLimit(std::size_t{256} << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(contains(failure("local t = {} for i = 1, 3000000 do t[i] = i end "
                                 "while true do table.sort(t) local s = table.concat(t, ',') end",
                                 ScriptOrigin::Project),
                         "ran too long"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, Plugin::runDeadline + std::chrono::seconds(20));
    expectStateRunsOn();
}

// A script file has no bound, but the exit asks every run to stop: one that never ends, on another
// thread, stops with a message that says why; runs begun while the request lasts stop at once, and
// the states run again once it is over. LuaJIT runs a loop of plain Lua as machine code that no
// hook reaches: there a loop stops where it calls one of the program's functions.
int doNothing(lua_State*) { return 0; }

TEST_P(ScriptBounds, ScriptFilesThatNeverEndStopWhenTheProgramCloses) {
    const Plugin::ScopedScriptFunction idle{true, "idle", &Plugin::guarded<&doNothing>};
    const std::string stopped = "the program is closing";
    std::vector<std::string> loops{
        "while true do idle() end",
        "while true do pcall(function() while true do idle() end end) end",
    };
    if (GetParam() == "lua") loops.push_back("while true do end");
    for (const std::string& code : loops) {
        SCOPED_TRACE(code);
        std::promise<std::string> result;
        std::future<std::string> message = result.get_future();
        std::thread runner([&] {
            try {
                run(*script(GetParam()), code, ScriptOrigin::ScriptFile);
                result.set_value("<no error>");
            } catch (const std::exception& error) {
                result.set_value(error.what());
            }
        });
        // Let the loop begin, so that the request reaches a run under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        {
            const Plugin::ScriptRunsStopped closing;
            if (message.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                // The thread runs on for ever; the process ends with the test program.
                runner.detach();
                FAIL() << "the script file did not stop";
            }
            runner.join();
            EXPECT_TRUE(contains(message.get(), stopped));
            EXPECT_TRUE(contains(failure("record('late')", ScriptOrigin::ScriptFile), stopped));
            EXPECT_TRUE(contains(failure("record('late')", ScriptOrigin::Project), stopped));
        }
        expectStateRunsOn();
    }
}

// An edit waits for the project lock that a render holds while its script file loops: after a
// short wait the running scripts are asked to stop, the render lets go, and the edit lands. Only
// a request made while a run was on is withdrawn.
TEST_P(ScriptBounds, AnEditThatWaitsForAScriptFileStopsIt) {
    const Plugin::ScopedScriptFunction idle{true, "idle", &Plugin::guarded<&doNothing>};
    static constexpr Edit::LongWaitHandler editWait{&Plugin::ScriptRunsStopped::askForEdit,
                                                    &Plugin::ScriptRunsStopped::withdrawForEdit};
    Edit::ProjectLock::setLongWaitHandler(&editWait);
    EXPECT_FALSE(Plugin::ScriptRunsStopped::askForEdit()) << "no run is on";
    std::vector<std::string> loops{
        "while true do idle() end",
        "while true do pcall(function() while true do idle() end end) end",
    };
    if (GetParam() == "lua") loops.push_back("while true do end");
    for (const std::string& code : loops) {
        SCOPED_TRACE(code);
        Edit::ProjectLock lock;
        std::promise<void> reading;
        std::promise<std::string> result;
        std::future<std::string> message = result.get_future();
        std::thread render([&] {
            lock.lockShared();
            reading.set_value();
            try {
                run(*script(GetParam()), code, ScriptOrigin::ScriptFile);
                result.set_value("<no error>");
            } catch (const std::exception& error) {
                result.set_value(error.what());
            }
            lock.unlock();
        });
        reading.get_future().wait();
        // Let the loop begin, so that the request reaches a run under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto edit = std::async(std::launch::async, [&] {
            lock.lockExclusive();
            lock.unlock();
        });
        if (edit.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Both threads wait for ever; the process ends with the test program.
            render.detach();
            FAIL() << "the edit still waits";
        }
        render.join();
        const std::string stopped = message.get();
        EXPECT_TRUE(contains(stopped, Plugin::ScriptRunsStopped::editText)) << stopped;
        EXPECT_EQ(Plugin::ScriptRunsStopped::reason(), nullptr) << "the request outlived the edit";
        expectStateRunsOn();
    }
    Edit::ProjectLock::setLongWaitHandler(nullptr);
}

// A run that goes on is told in the log once, naming its thread; many short runs one after the
// other are not one long run.
TEST_P(ScriptBounds, ARunThatGoesOnIsToldInTheLog) {
    const Plugin::ScopedScriptFunction idle{true, "idle", &Plugin::guarded<&doNothing>};
    const TestSupport::CapturedLog log;
    Plugin::setLongRunNotice(std::chrono::milliseconds(300));
    const auto notices = [&] {
        std::vector<std::string> found;
        for (const std::string& text : log.texts("WARN"))
            if (contains(text, "seconds on the thread")) found.push_back(text);
        return found;
    };
    const auto shortRunsUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < shortRunsUntil)
        run(*script(GetParam()), "idle()", ScriptOrigin::ScriptFile);
    std::promise<void> ended;
    std::thread runner([&] {
        pthread_setname_np(pthread_self(), "long runner");
        try {
            run(*script(GetParam()), "while true do idle() end", ScriptOrigin::ScriptFile);
        } catch (const std::exception&) {}
        ended.set_value();
    });
    for (int wait = 0; wait < 600 && notices().empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A second look at the same run tells nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    {
        const Plugin::ScriptRunsStopped closing;
        ended.get_future().wait();
    }
    runner.join();
    Plugin::setLongRunNotice(Plugin::longRunNotice);
    const std::vector<std::string> told = notices();
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(log.texts("WARN"));
    EXPECT_TRUE(contains(told[0], "\"long runner\"")) << told[0];
}

// What project text puts into obj is there for a trusted script of the same state later: nothing
// it leaves may lead back to its code, which would then run without a bound.
TEST_P(ScriptBounds, ProjectTextPlantsNoCodeInObj) {
    runOn(GetParam(),
          "local loop = function() while true do end end "
          "obj.helper = loop obj.mes = loop obj.getpoint = nil obj.data = {1, {f = loop}} "
          "obj.meta = setmetatable({}, {__add = loop, __index = loop}) obj.co = coroutine.create(loop) "
          "obj.wrapped = coroutine.wrap(loop) obj.plain = {1, 'two', {three = 3}} obj.n = 5 obj.math = math.floor",
          ScriptOrigin::Project);
    EXPECT_EQ(runOn(GetParam(),
                    "record(type(obj.helper) .. type(obj.data) .. type(obj.meta) .. type(obj.co) .. "
                    "type(obj.wrapped) .. type(obj.plain) .. obj.plain[3].three .. obj.n .. type(obj.math)) "
                    "record(debug.getinfo(obj.mes, 'S').what .. debug.getinfo(obj.getpoint, 'S').what)"),
              (std::vector<std::string>{"nilnilnilnilniltable35function", "CC"}));
    // A trusted script's own function in obj stays.
    runOn(GetParam(), "obj.mine = function() return 'kept' end");
    runOn(GetParam(), "obj.x = 1", ScriptOrigin::Project);
    EXPECT_EQ(runOn(GetParam(), "record(obj.mine())"), std::vector<std::string>{"kept"});
}

// A value written as project text reaches the trusted script as data only.
TEST_P(ScriptBounds, ValuesOfProjectTextCarryNoCodeIntoTrustedScripts) {
    for (const char* value :
         {"setmetatable({}, {__add = function() while true do end end})", "function() while true do end end",
          "{f = function() end}", "coroutine.wrap(function() while true do end end)"}) {
        SCOPED_TRACE(value);
        auto effect = script(GetParam());
        auto item = std::make_unique<Effect::EffectItemString>(&effect->items, Effect::ItemType::ScriptRaw, "v");
        item->text = value;
        effect->addItem("@local v", std::move(item));
        try {
            run(*effect, "local x = v + 1 v() v.f()");
            ADD_FAILURE() << "the value reached the script";
        } catch (const std::exception& error) {
            EXPECT_TRUE(contains(error.what(), "may not hold functions")) << error.what();
        }
    }
    auto effect = script(GetParam());
    auto item = std::make_unique<Effect::EffectItemString>(&effect->items, Effect::ItemType::ScriptList, "v");
    item->text = "1, 'two', {3}, math.floor";
    effect->addItem("@local v", std::move(item));
    recorded().clear();
    run(*effect, "record(v[2] .. v[3][1] .. v[4](1.5))");
    EXPECT_EQ(recorded(), std::vector<std::string>{"two31"}) << "data and the libraries' functions pass";
}

// Recursion through C ends with an error, on both engines and for every origin.
TEST_P(ScriptBounds, DeepRecursionThroughCEndsTheScript) {
    for (const char* code : {
             "local function f(s) return (s:gsub('.', f)) end f('ab')",
             "local function f(s) return (string.gsub(s, '.', f)) end f('ab')",
             "local function f() coroutine.wrap(f)() end f()",
             "local function f() local co = coroutine.create(f) local ok, e = coroutine.resume(co) error(e, 0) end f()",
             "local function f() table.sort({1, 2, 3}, function(a, b) f() return a < b end) end f()",
             "local t t = setmetatable({}, {__tostring = function() print(t) return '' end}) print(t)",
             "local function f() return f() + 1 end f()",
         }) {
        for (ScriptOrigin origin : {ScriptOrigin::Project, ScriptOrigin::ScriptFile}) {
            SCOPED_TRACE(code);
            const std::string message = failure(code, origin);
            EXPECT_TRUE(contains(message, "stack overflow") || contains(message, "ran too long") ||
                        contains(message, "more memory"))
                << message;
        }
    }
    expectStateRunsOn();
}

TEST_P(ScriptBounds, AStateThatFillsItsMemoryEndsItsScript) {
    for (ScriptOrigin origin : {ScriptOrigin::Project, ScriptOrigin::ScriptFile}) {
        for (const char* code :
             {"local t = {} for i = 1, 1000 do t[i] = string.rep('x', 1000000) .. i end",
              "local t = {} for i = 1, 1e8 do t[i] = {i} end", "local s = string.rep('x', 200000000)"}) {
            SCOPED_TRACE(code);
            EXPECT_TRUE(contains(failure(code, origin), "used more memory than allowed (64 MB)"));
            expectStateRunsOn();
        }
    }
    // Well inside the limit nothing changes.
    EXPECT_EQ(runOn(GetParam(), "local t = {} for i = 1, 20 do t[i] = string.rep('x', 1000000) end record(#t)"),
              std::vector<std::string>{"20"});
}

TEST_P(ScriptBounds, PrintInProjectTextGoesToTheLog) {
    TestSupport::CapturedLog log;
    testing::internal::CaptureStdout();
    runOn(GetParam(), "print('from', 1, nil, true)", ScriptOrigin::Project);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"from\t1\tnil\ttrue"});
    EXPECT_TRUE(
        contains(failure("print(setmetatable({}, {__tostring = function() return {} end}))", ScriptOrigin::Project),
                 "'tostring' must return a string to 'print'"));
}

// Project text's xpcall runs its handler where the bound watches it, and answers as the runtime's.
TEST_P(ScriptBounds, XpcallOfProjectTextAnswersAsTheRuntimes) {
    const std::string code =
        "local a, b = xpcall(function() error('e', 0) end, function(m) return 'h:' .. m, 'dropped' end) "
        "record(tostring(a) .. ' ' .. b) "
        "local c, d, e = xpcall(function() return 1, 2 end, print) record(tostring(c) .. d .. e) "
        "local f, g = xpcall(function() error('e') end, function() error('again') end) "
        "record(tostring(f) .. ' ' .. tostring(g)) "
        "record((select(2, pcall(function() xpcall(print) end)):match('bad argument.*'))) "
        "record(tostring(select('#', xpcall(function() error() end, function() end))))";
    const auto trusted = runOn(GetParam(), code, ScriptOrigin::ScriptFile);
    EXPECT_EQ(runOn(GetParam(), code, ScriptOrigin::Project), trusted);
    EXPECT_EQ(trusted.size(), 5u);
}

} // namespace
