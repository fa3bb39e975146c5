/*
 * Drives a script service directly, without a scene, and reads its behaviour from three places:
 * the captured log, the exceptions it throws and the message box. Registering an engine and
 * loading its Lua library are separate steps, so the tests look at the log before the first run,
 * after it and after the service is destroyed. Engine lookup goes by name, and a failure in one
 * engine must not stop the service from handling others.
 */
#include "foundation/message_box.h"
#include "tests/captured_log.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// Comparing the whole list pins order and count, so an unexpected extra INFO line fails the test
// too.
std::vector<std::string> infoTexts(const TestSupport::CapturedLog& log) { return log.texts("INFO"); }

TEST(ScriptService, RegistersBothEnginesInOrderAndOpensARuntimeOnlyForItsFirstRunUntilClosed) {
    TestSupport::CapturedLog log;
    {
        Plugin::ScriptService service;
        // The runner belongs to the service, so the global pointer is cleared again before the
        // block ends and destroys it.
        Effect::setScriptRunner(&service.runner());
        EXPECT_EQ(infoTexts(log),
                  (std::vector<std::string>{"register script plugin [Lua5.1.4]", "register script plugin [LuaJIT2.1]"}))
            << "no library before the first run";
        TestScript effect(std::make_shared<const Effect::ScriptRecord>(Effect::ScriptRecord{.name = "s"}));
        // The record names no engine, which selects luaJIT. Two instances run, yet the log below
        // holds a single load line.
        for (int k = 0; k < 2; ++k) service.runner().createInstance(effect, nullptr)->run("local a = 1", {});
        Effect::setScriptRunner(nullptr);
    }
    // The log accumulates, so the two registration lines reappear here. The free line is written
    // when the service goes out of scope.
    EXPECT_EQ(infoTexts(log),
              (std::vector<std::string>{"register script plugin [Lua5.1.4]", "register script plugin [LuaJIT2.1]",
                                        "load script module [libluajit-5.1.so.2]", "free script module"}));
    EXPECT_EQ(log.find("INFO", "Plugin::LuaModule::freeModule").size(), 1u);
}

TEST(ScriptService, FindsEnginesByTheirExactName) {
    Plugin::ScriptService service;
    struct Case {
        const char* name;
        std::optional<std::string> engine; // none: "not found script plugin." with the name as note
    };
    // Null picks the default engine, while an empty string is looked up as a name and fails. The
    // null row has an engine and leaves through the continue, so std::string(c.name) below never
    // receives null.
    for (const Case& c : std::vector<Case>{
             {nullptr, "luaJIT"}, {"lua", "lua"}, {"luaJIT", "luaJIT"}, {"LuaJIT", std::nullopt}, {"", std::nullopt}}) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        if (c.engine) {
            EXPECT_EQ(service.findScriptPlugin(c.name)->name, *c.engine);
            continue;
        }
        try {
            service.findScriptPlugin(c.name);
            ADD_FAILURE() << "found";
        } catch (const std::exception& error) {
            const std::string text = error.what();
            EXPECT_TRUE(text.starts_with("not found script plugin.")) << text;
            EXPECT_NE(text.find("[Note]\n" + std::string(c.name) + "\n"), std::string::npos) << text;
        }
    }
}

// A runtime that lacks one of the 53 names, or is missing, fails the first run on its engine only.
TEST(ScriptService, ARuntimeMissingAnEntryPointOrMissingWhollyIsRefusedAtItsFirstRun) {
    struct Case {
        std::string library;
        std::string failure;
    };
    for (const Case& c :
         std::vector<Case>{{LUMORA2_LUA_STUB, "dlsym() failed."}, {"liblua-not-installed.so.0", "dlopen() failed."}}) {
        SCOPED_TRACE(c.library);
        TestSupport::CapturedLog log;
        Plugin::ScriptService service({std::make_shared<Plugin::LuaScript>(c.library)});
        TestScript effect(std::make_shared<const Effect::ScriptRecord>(
            Effect::ScriptRecord{.name = "s", .engine = service.findScriptPlugin("lua")}));
        // The second attempt shows that a failure is not remembered: with one load entry per
        // attempt, the count below is 2 for either library.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                service.runner().createInstance(effect, nullptr);
                ADD_FAILURE() << "a state was made";
            } catch (const std::exception& error) {
                const std::string text = error.what();
                EXPECT_TRUE(text.starts_with(c.failure)) << text;
                if (c.failure.starts_with("dlsym")) {
                    EXPECT_NE(text.find("lua_sethook"), std::string::npos) << text;
                }
            }
        }
        EXPECT_EQ(log.find("INFO", "Plugin::LuaModule::loadModule").size(), 2u) << "each attempt starts afresh";
        EXPECT_TRUE(log.find("INFO", "Plugin::LuaModule::freeModule").empty()) << "nothing stayed loaded";
    }
}

TEST(ScriptService, AnEngineThatFailsToRegisterIsReportedInTheBoxAndLeftOut) {
    // The base constructor completes first, then the body throws, so the failure comes from
    // constructing the plugin inside registerPlugin.
    struct Broken : Plugin::LuaBase {
        Broken() : LuaBase("Broken", "broken", "x") { throw std::runtime_error("no runtime here"); }
    };
    auto box = std::make_shared<System::RecordingMessageBox>();
    const auto previous = System::MessageBox::install(box);
    // An explicit empty list starts the service without the two built-in engines, so "lua" can be
    // found later only through the registration after the failed one.
    Plugin::ScriptService service(std::vector<std::shared_ptr<Plugin::ScriptPlugin>>{});
    service.registerPlugin<Broken>();
    service.registerPlugin<Plugin::LuaScript>();
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // recording box installed for later tests.
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    const std::string& text = box->requests[0].text;
    EXPECT_TRUE(text.starts_with("failed to register script plugin. [")) << text;
    EXPECT_TRUE(text.ends_with("]\n\nno runtime here")) << text;
    EXPECT_THROW(service.findScriptPlugin("broken"), std::exception);
    EXPECT_EQ(service.findScriptPlugin("lua")->displayName, "Lua5.1.4") << "start-up goes on";
}

} // namespace
