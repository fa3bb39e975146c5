/*
 * Runs script code against a script service made for one test and collects the text that scripts
 * pass to the record function. The constructor empties the list and installs the service's runner,
 * a run makes a new instance on the shared context, and the destructor takes the runner out before
 * it destroys the service.
 */
#include "tests/script/script_fixture.h"

namespace ScriptTest {

std::vector<std::string>& recorded() {
    static std::vector<std::string> list;
    return list;
}

int recordFunction(lua_State* state) {
    const Lua::Api& lua = Plugin::currentApi();
    // Lua gives null for values that are neither strings nor numbers, so nil or a boolean needs
    // tostring in the script.
    const char* text = lua.lua_tolstring(state, 1, nullptr);
    recorded().emplace_back(text ? text : "<not text>");
    return 0;
}

ScriptHost::ScriptHost() : service(std::make_unique<Plugin::ScriptService>()) {
    recorded().clear();
    Effect::setScriptRunner(&service->runner());
}

ScriptHost::~ScriptHost() {
    Effect::setScriptRunner(nullptr);
    service.reset();
}

std::shared_ptr<TestScript> ScriptHost::script(const std::string& engine, const std::string& text,
                                               const std::string& folder) {
    auto file = std::make_shared<Effect::ScriptRecord>();
    file->name = "テスト";
    file->text = text;
    file->folder = folder;
    file->engine = service->findScriptPlugin(engine.c_str());
    return std::make_shared<TestScript>(file);
}

void ScriptHost::run(TestScript& effect, const std::string& code, Effect::ScriptOrigin origin) {
    auto instance = service->runner().createInstance(effect, &context);
    instance->run(code, origin);
}

std::vector<std::string> ScriptHost::runOn(const std::string& engine, const std::string& code,
                                           Effect::ScriptOrigin origin) {
    recorded().clear();
    run(*script(engine), code, origin);
    return recorded();
}

} // namespace ScriptTest
