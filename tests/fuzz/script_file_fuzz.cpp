// Script files: any bytes read as a file of one script, of several "@" sections, and in the local
// code page of older files; every script's header read into parameters and as a movement header.
// Each parameter must store a text that its own kind reads back, on one line.
#include "effect/effect_item.h"
#include "effect/script_header.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <stdexcept>
#include <string>
#include <unordered_set>

namespace {

using FuzzSupport::check;

void readScript(const Effect::ScriptSource& script) {
    auto header = Effect::parseScriptHeader(script.name, script.text, [](std::string_view engine) {
        if (engine != "lua" && engine != "luaJIT") throw std::invalid_argument("not found script plugin.");
    });
    std::unordered_set<std::string> keys;
    for (const auto& param : header.params) {
        check(keys.insert(param.key).second, "a key names one parameter");
        const std::string text = param.item->toString();
        check(text.find_first_of("\r\n") == std::string::npos, "a parameter is stored on one line");
        auto copy = param.item->clone();
        copy->fromString(text);
        check(copy->toString() == text, "a stored parameter reads back");
    }
    if (header.label) check(header.label->find_first_of("\r\n") == std::string::npos, "a label is one line");
    try {
        Effect::parseScriptMovementHeader(script.text, [](std::string_view) {});
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::builtinRegistry();
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    for (bool several : {false, true})
        for (bool ansi : {false, true})
            for (const auto& script : Effect::ScriptFileParser::loadScriptFile(file.path(), ansi, several)) {
                if (several) check(!script.name.empty(), "a section's script has a name");
                readScript(script);
            }
    return 0;
}
