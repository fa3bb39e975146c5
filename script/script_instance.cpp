/*
 * Runs one script in Lua and carries values in and out of it. For an effect, item values become
 * fields of the global obj table or assignments written in front of the script text; the object's
 * timing and transform go into obj, the joined text is compiled and called, and the transform is
 * read back. A movement script is compiled as it stands and returns one number. These steps share
 * the state's stack, so one that leaves more or less on it than the next expects breaks the run. A
 * script's own error ends in fail(), which throws.
 */
#include "script/script_instance.h"

#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/script_effect.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/object_list.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace Plugin {

namespace {

// The innermost instance running on this thread. LuaInstance sets it when built and puts the outer
// one back when destroyed, so a script started from within another script nests.
thread_local ScriptPluginInstance* current = nullptr;
thread_local ScriptFontState fontState;

constexpr const char* notImplement = "not implement.";

std::string itemPlace() { return "Effect::EffectItem::to"; }

template <typename T>
T& itemAs(Effect::EffectItem& item) {
    auto* typed = dynamic_cast<T*>(&item);
    if (!typed) throw System::buildMessageException(itemPlace(), "invalid effect item type.");
    return *typed;
}

} // namespace

// The result is pasted into Lua source, so it must not depend on the locale: to_chars writes a
// point in every locale, and 1.5 gives "1.500000". The largest double needs 309 digits before the
// point, which fits the buffer with the sign and the six decimals.
std::string formatScriptNumber(double value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

// Makes a Lua string literal that fits on one line and holds no raw control byte. Bytes from 0x80
// up pass unchanged, so UTF-8 text survives.
std::string quoteLuaString(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned, because a negative char from a UTF-8 byte would pass the test for codes
    // below 0x20.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char code[8];
                // Lua reads up to three digits after the backslash, so all three are written: byte
                // 1 followed by the character 2 gives \0012, whereas \12 would be read as a line
                // feed.
                std::snprintf(code, sizeof code, "\\%03d", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

ScriptPluginInstance* currentScriptInstance() { return current; }

ScriptFontState& scriptFontState() { return fontState; }

// The cast gives null both when nothing runs and when the running instance is not a Lua one, so
// one test covers both.
const Lua::Api& currentApi() {
    auto* instance = dynamic_cast<LuaInstance*>(current);
    if (!instance) throw System::buildMessageException("Plugin::currentApi", "no script is running.");
    return instance->api();
}

// ---- the base instance ----

ScriptPluginInstance::~ScriptPluginInstance() = default;

void ScriptPluginInstance::executeEffect(std::string_view, Effect::ScriptOrigin) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::executeEffect", notImplement);
}
double ScriptPluginInstance::executeMovement(std::string_view) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::executeMovement", notImplement);
}
void ScriptPluginInstance::setScriptVariables() {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::setScriptVariables", notImplement);
}
double ScriptPluginInstance::getFieldNumber(const char*) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::getFieldNumber", notImplement);
}
void ScriptPluginInstance::setFieldNumber(const char*, double) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::setFieldNumber", notImplement);
}
void ScriptPluginInstance::setFieldBoolean(const char*, bool) {
    throw System::buildMessageException("Plugin::ScriptPluginInstance::setFieldBoolean", notImplement);
}

// This getter and the four after it turn a part that the run does not have into an error the
// script's user can read, such as a movement script calling a function meant for effects.
Effect::EffectContext& ScriptPluginInstance::getRenderVideoTarget() const {
    if (!renderTarget)
        throw System::buildMessageException("Plugin::ScriptPluginInstance::getRenderVideoTarget", "not effect script.");
    return *renderTarget;
}
Effect::ScriptEffect& ScriptPluginInstance::getEffect() const {
    if (!effect) throw System::buildMessageException("Plugin::ScriptPluginInstance::getEffect", "not effect script.");
    return *effect;
}
const Effect::MovementBase& ScriptPluginInstance::getMovement() const {
    if (!movement)
        throw System::buildMessageException("Plugin::ScriptPluginInstance::getMovement", "not movement script.");
    return *movement;
}
const Effect::EffectItemNumber& ScriptPluginInstance::getEffectItem() const {
    if (!movementItem)
        throw System::buildMessageException("Plugin::ScriptPluginInstance::getEffectItem", "not movement script.");
    return *movementItem;
}
const Effect::SectionPosition& ScriptPluginInstance::getTargetSection() const {
    if (!section)
        throw System::buildMessageException("Plugin::ScriptPluginInstance::getTargetSection", "not movement script.");
    return *section;
}

// Finds a track by the name a script uses. A name starting with a digit is a numbered track, so
// "0" looks up "track0"; another name is a declared variable, so "size" looks up "@local size". A
// missing item and an item that is not a number both give null, but a run without an effect
// raises.
Effect::EffectItemNumber* ScriptPluginInstance::findTrackItem(std::string_view name) const {
    const std::string key =
        !name.empty() && name[0] >= '0' && name[0] <= '9' ? "track" + std::string(name) : "@local " + std::string(name);
    Effect::EffectItem* item = getEffect().findItem(key);
    if (!item || item->typeCode != Effect::ItemType::Number) return nullptr;
    return &itemAs<Effect::EffectItemNumber>(*item);
}

// Works through the virtual field setters and does not choose the table itself: the Lua override
// puts obj on top of the stack first.
void ScriptPluginInstance::setObjectVariables() {
    // Without a frame (fitting an object's length) there is nothing to describe.
    if (!renderTarget) return;
    Effect::EffectContext& target = *renderTarget;
    setFieldNumber("w", objectImage ? objectImage->width : 0);
    setFieldNumber("h", objectImage ? objectImage->height : 0);
    // The timing facts need the object and its scene; a context without them (tests, fitting)
    // leaves them unset.
    if (target.object && target.scene) {
        const Effect::ObjectFrames frames = target.objectFrames();
        const Effect::SceneFacts scene = target.sceneFacts();
        const double rate = scene.rate, scale = scene.scale;
        // Frames count from the object's start plus its offset, and the end frame is included.
        // With start 100, end 199, offset 5 and current frame 110, frame is 5 and total is 95.
        const int frame = target.frame - frames.start - target.frameOffset;
        const int total = frames.end - frames.start - target.frameOffset + 1;
        setFieldNumber("index", target.extra[0]);
        setFieldNumber("num", target.extra[1]);
        setFieldNumber("frame", frame);
        // Frame counts times scale / rate give seconds: at rate 30 and scale 1, the 95 frames
        // above last about 3.17 seconds.
        setFieldNumber("time", (target.time - frames.start - target.frameOffset) * scale / rate);
        setFieldNumber("totalframe", total);
        setFieldNumber("totaltime", total * scale / rate);
        setFieldNumber("framerate", rate / scale);
        setFieldNumber("screen_w", target.scene->width);
        setFieldNumber("screen_h", target.scene->height);
        setFieldNumber("layer", target.object->layer + 1);
    }
    // Objects of other media get only the size and timing fields; they have no transform to
    // describe.
    if (getEffect().media != Effect::EffectMedia::Video) return;
    const Effect::ObjectTransformContext& offsets = target.transform;
    // Starting from a copy makes x, y and z zero when there is no placement. Otherwise they hold
    // the placed position minus the offsets, which scripts see apart as ox, oy and oz.
    Effect::ObjectTransformContext placed = offsets;
    if (target.facts.placement && target.object) Render::getObjectTransformContext(target, placed);
    setFieldNumber("x", placed.x - offsets.x);
    setFieldNumber("y", placed.y - offsets.y);
    setFieldNumber("z", placed.z - offsets.z);
    setFieldNumber("ox", offsets.x);
    setFieldNumber("oy", offsets.y);
    setFieldNumber("oz", offsets.z);
    setFieldNumber("rx", offsets.rotationX);
    setFieldNumber("ry", offsets.rotationY);
    setFieldNumber("rz", offsets.rotationZ);
    setFieldNumber("cx", offsets.centerX);
    setFieldNumber("cy", offsets.centerY);
    setFieldNumber("cz", offsets.centerZ);
    setFieldNumber("zoom", std::max({offsets.zoomX, offsets.zoomY, offsets.zoomZ}));
    // Aspect tells how much smaller one axis is than the other, positive when X is the smaller:
    // zoom 0.5 by 1 gives 0.5, and 1 by 0.5 gives -0.5. The test below keeps the divisor, the
    // larger zoom, above zero.
    double aspect = 0;
    if (offsets.zoomX > 0 || offsets.zoomY > 0)
        aspect =
            offsets.zoomX < offsets.zoomY ? 1.0 - offsets.zoomX / offsets.zoomY : offsets.zoomY / offsets.zoomX - 1.0;
    setFieldNumber("aspect", aspect);
    setFieldNumber("alpha", offsets.alpha);
}

// Undoes setObjectVariables for the fields a script may change, so the two must stay in step. The
// fields x, y and z are not read back: what a script writes there has no effect on the transform.
void ScriptPluginInstance::getObjectVariables() {
    if (!renderTarget || !effect || effect->media != Effect::EffectMedia::Video) return;
    Effect::ObjectTransformContext& t = renderTarget->transform;
    t.x = static_cast<float>(getFieldNumber("ox"));
    t.y = static_cast<float>(getFieldNumber("oy"));
    t.z = static_cast<float>(getFieldNumber("oz"));
    t.rotationX = static_cast<float>(getFieldNumber("rx"));
    t.rotationY = static_cast<float>(getFieldNumber("ry"));
    t.rotationZ = static_cast<float>(getFieldNumber("rz"));
    t.centerX = static_cast<float>(getFieldNumber("cx"));
    t.centerY = static_cast<float>(getFieldNumber("cy"));
    t.centerZ = static_cast<float>(getFieldNumber("cz"));
    const double zoom = getFieldNumber("zoom");
    // Zoom is the largest axis, so a new value scales all three by the same factor. With zooms 1,
    // 0.5 and 1, a script that sets zoom to 2 gets 2, 1 and 2.
    const float most = std::max({t.zoomX, t.zoomY, t.zoomZ});
    if (most > 0) {
        const double factor = zoom / most;
        t.zoomX = static_cast<float>(t.zoomX * factor);
        t.zoomY = static_cast<float>(t.zoomY * factor);
        t.zoomZ = static_cast<float>(t.zoomZ * factor);
    } else {
        // With no positive zoom there is no ratio to keep, so X and Y both take the new value and
        // Z stays as it was.
        t.zoomX = t.zoomY = static_cast<float>(zoom);
    }
    const double aspect = getFieldNumber("aspect");
    // Aspect is applied after zoom, since it shrinks one axis against the larger of the scaled
    // ones. Continuing the example, aspect -0.5 with a larger zoom of 2 gives X 2 and Y 1, so an
    // untouched aspect changes nothing.
    const float larger = std::max(t.zoomX, t.zoomY);
    if (aspect >= 0) {
        t.zoomX = static_cast<float>((1 - aspect) * larger);
        t.zoomY = larger;
    } else {
        t.zoomX = larger;
        t.zoomY = static_cast<float>((1 + aspect) * larger);
    }
    t.alpha = static_cast<float>(getFieldNumber("alpha"));
}

// ---- the Lua instance ----

LuaInstance::LuaInstance(LuaBase& engine)
    : engine_(engine), pool_(engine.threadPool()), record_(engine_.createLuaState(pool_)) {
    state_ = record_.lua;
    // Reached only once a state has been taken. If createLuaState raises at the depth limit, no
    // destructor runs and the outer instance is still current.
    savedCurrent_ = current;
    current = this;
}

// Gives the depth back while the state stays in the pool. Instances of one thread must end in the
// reverse order of their making, or current and the depth would point at the wrong run.
LuaInstance::~LuaInstance() {
    --pool_.depth;
    current = savedCurrent_;
}

const Lua::Api& LuaInstance::api() const { return engine_.api(); }

// Keeps obj on top of the stack for as long as the section lives, which the field functions rely
// on.
LuaInstance::VariableAccessSection::VariableAccessSection(LuaInstance& instance) : instance_(instance) {
    const Lua::Api& lua = instance.api();
    lua.lua_getfield(instance.state_, Lua::globalsIndex, "obj");
    if (lua.lua_type(instance.state_, -1) != Lua::typeTable) {
        // Popped here because the destructor does not run for an object whose constructor throws.
        lua.lua_settop(instance.state_, -2);
        throw System::buildMessageException("Plugin::LuaInstance::VariableAccessSection::VariableAccessSection",
                                            "obj table not defined");
    }
}

LuaInstance::VariableAccessSection::~VariableAccessSection() { instance_.api().lua_settop(instance_.state_, -2); }

// Needs obj on top of the stack and leaves it there. A field that is nil or cannot be read as a
// number gives 0, so a script that clears obj.alpha makes the object's alpha 0.
double LuaInstance::getFieldNumber(const char* name) {
    const Lua::Api& lua = api();
    lua.lua_getfield(state_, -1, name);
    const double value = lua.lua_tonumber(state_, -1);
    lua.lua_settop(state_, -2);
    return value;
}

void LuaInstance::setFieldNumber(const char* name, double value) {
    api().lua_pushnumber(state_, value);
    // The pushed value now lies on top, so obj is at -2; lua_setfield pops the value again.
    api().lua_setfield(state_, -2, name);
}

void LuaInstance::setFieldBoolean(const char* name, bool value) {
    api().lua_pushboolean(state_, value ? 1 : 0);
    api().lua_setfield(state_, -2, name);
}

void LuaInstance::setObjectVariables() {
    VariableAccessSection section(*this);
    ScriptPluginInstance::setObjectVariables();
}

void LuaInstance::getObjectVariables() {
    // Tested before the section opens as well as in the base method, so a run with nothing to read
    // back does not need an obj table.
    if (!renderTarget || !effect || effect->media != Effect::EffectMedia::Video) return;
    VariableAccessSection section(*this);
    ScriptPluginInstance::getObjectVariables();
}

// Set on every run, because a pooled state serves scripts from different folders and would
// otherwise keep the search path of the last one.
void LuaInstance::setPackagePaths() {
    const Lua::Api& lua = api();
    // A folder Lua's path syntax would misread (";" separates, "?" is the module) offers nothing,
    // as does no folder: require then finds no file.
    std::string path, cpath;
    const std::string folder = record ? record->folder : std::string();
    if (!folder.empty() && folder.find_first_of(";?") == std::string::npos) {
        path = folder + "/?.lua";
        cpath = folder + "/?.so";
    }
    lua.lua_getfield(state_, Lua::globalsIndex, "package");
    if (lua.lua_type(state_, -1) == Lua::typeTable) {
        lua.lua_pushstring(state_, path.c_str());
        lua.lua_setfield(state_, -2, "path");
        lua.lua_pushstring(state_, cpath.c_str());
        lua.lua_setfield(state_, -2, "cpath");
    }
    lua.lua_settop(state_, -2);
}

// Sorts the effect's items by key. A key starting with "@" becomes an assignment in prefix_:
// "@local size" with the value 1.5 gives "local size=1.500000;". Most other items become fields of
// obj under their key. Project text is evaluated first and reaches the script by its number in the
// values table.
void LuaInstance::setScriptVariables() {
    prefix_.clear();
    values_ = 0;
    if (!effect || effect->itemMap.empty()) return;
    const Lua::Api& lua = api();
    // A new table for each run, so that values left by an earlier run in this state cannot be
    // reached by index.
    lua.lua_createtable(state_, 0, 0);
    lua.lua_setfield(state_, Lua::registryIndex, "lumora.values");
    VariableAccessSection section(*this);
    for (const auto& [key, item] : effect->itemMap) {
        const bool local = key.starts_with("@");
        const std::string written = local ? key.substr(1) : key;
        std::optional<std::string> text; // the value's Lua text; nullopt: set on obj or skipped
        switch (item->typeCode) {
        case Effect::ItemType::Number: {
            // Without a context there is no frame to take the value at, so the number is 0.
            const double value = context ? itemAs<Effect::EffectItemNumber>(*item).getValue(*context) : 0.0;
            if (local)
                text = formatScriptNumber(value);
            else
                setFieldNumber(key.c_str(), value);
            break;
        }
        case Effect::ItemType::Check: {
            const bool checked = itemAs<Effect::EffectItemCheck>(*item).value;
            if (local)
                text = checked ? "1" : "0";
            else
                setFieldBoolean(key.c_str(), checked);
            break;
        }
        // Text is assigned in the prefix whether or not its key starts with "@"; it is not set on
        // obj.
        case Effect::ItemType::String: text = quoteLuaString(itemAs<Effect::EffectItemString>(*item).text); break;
        case Effect::ItemType::File:
            if (local) text = quoteLuaString(itemAs<Effect::EffectItemFile>(*item).path);
            break;
        case Effect::ItemType::Color:
        case Effect::ItemType::ColorOrNone:
            if (local) {
                auto& color = itemAs<Effect::EffectItemColor>(*item);
                if (item->typeCode == Effect::ItemType::ColorOrNone && color.none)
                    text = "nil";
                else
                    text = formatScriptNumber(color.red * 65536.0 + color.green * 256.0 + color.blue);
            }
            break;
        case Effect::ItemType::Select:
            if (local) text = formatScriptNumber(itemAs<Effect::EffectItemSelect>(*item).value);
            break;
        case Effect::ItemType::FontSelect:
            if (local)
                text = quoteLuaString(Effect::EffectItemFontSelect::getFamilyName(
                    itemAs<Effect::EffectItemFontSelect>(*item).value, "Plugin::LuaInstance::setScriptVariables"));
            break;
        case Effect::ItemType::FigureScript:
            if (local) {
                const auto path = item->getFilePath();
                text = quoteLuaString(path ? *path : item->toString());
            }
            break;
        case Effect::ItemType::ScriptRaw:
        case Effect::ItemType::ScriptList: {
            // Project text: evaluated restricted, bound through the chunk's argument, never part of it.
            const std::string& source = itemAs<Effect::EffectItemString>(*item).text;
            // Numbers start at 1, as Lua tables do, so the first value is read back as "(...)[1]".
            // A raw item gives the value of its expression and a list item a table around it; an
            // empty raw text gives nil.
            evaluateValue(++values_, item->typeCode == Effect::ItemType::ScriptRaw ? "return " + source
                                                                                   : "return {" + source + "}");
            text = "(...)[" + std::to_string(values_) + "]";
            break;
        }
        default: throw System::buildMessageException("Plugin::LuaInstance::setScriptVariables", notImplement);
        }
        if (text) prefix_ += written + "=" + (text->empty() ? std::string("nil") : *text) + ";";
    }
}

// Builds the stack up as table, index, value, so that lua_settable can store the value and take
// index and value off. At the end the table goes too, and obj, which the caller's open section
// needs, is on top again.
void LuaInstance::evaluateValue(int index, const std::string& expression) {
    const Lua::Api& lua = api();
    lua.lua_getfield(state_, Lua::registryIndex, "lumora.values");
    lua.lua_pushinteger(state_, index);
    compile(expression, true);
    call(0, 1, true, expression);
    // The trusted script would run the value's code unbounded: an arithmetic metamethod, a function.
    if (askSandbox("lumora.reaches")) {
        // The refused value is swapped for a message, because fail() takes its text from the top
        // of the stack.
        lua.lua_settop(state_, -2);
        lua.lua_pushstring(state_, "a value given as project text may not hold functions or coroutines of its own.");
        fail(expression);
    }
    lua.lua_settable(state_, -3);
    lua.lua_settop(state_, -2);
}

// Calls a function kept in the registry on a copy of the top value and returns its answer as a
// bool. The value itself stays on the stack for the caller.
bool LuaInstance::askSandbox(const char* function) {
    const Lua::Api& lua = api();
    lua.lua_getfield(state_, Lua::registryIndex, function);
    lua.lua_pushvalue(state_, -2);
    if (lua.lua_pcall(state_, 1, 1, 0) != 0) {
        lua.lua_settop(state_, -2);
        return true; // what cannot be looked at counts as leading to project code
    }
    const bool answer = lua.lua_toboolean(state_, -1) != 0;
    lua.lua_settop(state_, -2);
    return answer;
}

// All strings of a Lua state share one metatable, so the methods have to be switched for the whole
// state. What is set now is remembered in the state's record, not in this instance, because the
// state outlives the run.
void LuaInstance::useStringMethods(bool project) {
    if (record_.projectStrings == project) return;
    const Lua::Api& lua = api();
    lua.lua_getfield(state_, Lua::registryIndex, "lumora.stringmeta");
    lua.lua_getfield(state_, Lua::registryIndex, project ? "lumora.projectstring" : "lumora.trustedstring");
    lua.lua_setfield(state_, -2, "__index");
    lua.lua_settop(state_, -2);
    record_.projectStrings = project;
}

// Leaves the compiled function on top of the stack, ready for call(). Text that does not compile
// raises through fail().
void LuaInstance::compile(const std::string& text, bool restricted) {
    const Lua::Api& lua = api();
    // luaL_loadstring accepts precompiled chunks as well as source, and those start with this
    // escape byte.
    if (!text.empty() && text[0] == '\x1b') {
        lua.lua_pushstring(state_, "binary chunks are refused.");
        fail(text);
    }
    // Pushed before the chunk so that the chunk lands above it as its argument; the function that
    // the pcall returns then takes the place of both.
    if (restricted) lua.lua_getfield(state_, Lua::registryIndex, "lumora.restrict");
    if (lua.luaL_loadstring(state_, text.c_str()) != 0) fail(text);
    if (restricted && lua.lua_pcall(state_, 1, 1, 0) != 0) fail(text);
}

// Runs the function that lies on the stack below its arguments and leaves exactly the asked number
// of results. On an error it does not return.
void LuaInstance::call(int arguments, int results, bool restricted, const std::string& text) {
    const Lua::Api& lua = api();
    useStringMethods(restricted);
    int result = 0;
    {
        // Lives in a block of its own so that the bound covers the script alone and has ended
        // before the clean-up and the error handling below.
        const RunBound run(lua, state_, record_.memory, restricted);
        result = lua.lua_pcall(state_, arguments, results, 0);
    }
    if (restricted) {
        // Runs after failed calls too. Its own error is dropped, and either way the script's
        // results or error message are back on top of the stack.
        lua.lua_getfield(state_, Lua::registryIndex, "lumora.sweep");
        if (lua.lua_pcall(state_, 0, 0, 0) != 0) lua.lua_settop(state_, -2);
    }
    if (result == 0) return;
    // The runtime's memory error, or a text ending in it that a coroutine's wrap passed on.
    std::size_t length = 0;
    const char* raw = lua.lua_tolstring(state_, -1, &length);
    if (result == Lua::errorMemory || (raw && std::string_view(raw, length).ends_with("not enough memory"))) {
        // Its garbage goes now, so that the next run does not start at the limit.
        lua.lua_gc(state_, Lua::gcCollect, 0);
        const std::size_t limit = record_.memory.limit.load(std::memory_order_relaxed);
        // Only a limit set by the host has a text of its own; with no limit the runtime's message
        // stands.
        if (limit != 0) {
            lua.lua_settop(state_, -2);
            lua.lua_pushstring(state_, memoryStopText(limit));
        }
    }
    fail(text);
}

// Takes the error from the top of the stack and always throws. The message is copied before it is
// popped, since Lua may free a string that is no longer on the stack. The exception also carries
// whether this failure was already logged.
void LuaInstance::fail(const std::string& text) {
    const Lua::Api& lua = api();
    const char* raw = lua.lua_tolstring(state_, -1, nullptr);
    std::string message = raw ? raw : "(error object is not a string)";
    lua.lua_settop(state_, -2);
    const std::string name = record ? record->name : std::string();
    const bool first = engine_.firstFailure(name, text, message);
    if (first) System::Log::script(name, "%s", buildErrorReport(message, text));
    throw Effect::ScriptError(message, !first);
}

void LuaInstance::executeEffect(std::string_view text, Effect::ScriptOrigin origin) {
    const Lua::Api& lua = api();
    // Only text from a script file runs unrestricted; every other origin gets the restricted
    // environment.
    const bool restricted = origin != Effect::ScriptOrigin::ScriptFile;
    // A run that raised may have left values behind, and the state is used again, so each run
    // starts with an empty stack.
    lua.lua_settop(state_, 0);
    fontState = ScriptFontState{};
    setPackagePaths();
    setScriptVariables();
    // Comes after the items, so where an item's key matches a field set here, the object's value
    // wins.
    setObjectVariables();
    compiled_ = prefix_;
    compiled_ += text;
    compile(compiled_, restricted);
    int arguments = 0;
    // The values table is the chunk's only argument, which is what "(...)" in the prefix refers
    // to. Without project text the script gets no argument.
    if (values_ > 0) {
        lua.lua_getfield(state_, Lua::registryIndex, "lumora.values");
        arguments = 1;
    }
    call(arguments, 0, restricted, compiled_);
    // Reached only when the call succeeded, so a failed script's changes to obj do not reach the
    // transform.
    getObjectVariables();
    if (drawState && objectImage && renderTarget) {
        Render::addOutputAnchors(*renderTarget, static_cast<int>(objectImage->width),
                                 static_cast<int>(objectImage->height));
        // Let go only after its size has been used for the anchors.
        objectImage.reset();
    }
}

// Uses neither items nor obj: the text is compiled without a prefix and unrestricted. With the
// stack emptied first, the result is at index 1; a script that returns nothing or no number gives
// 0.
double LuaInstance::executeMovement(std::string_view text) {
    const Lua::Api& lua = api();
    lua.lua_settop(state_, 0);
    setPackagePaths();
    compiled_ = text;
    compile(compiled_, false);
    call(0, 1, false, compiled_);
    const double value = lua.lua_tonumber(state_, 1);
    lua.lua_settop(state_, 0);
    return value;
}

// ---- services of the script functions ----

std::string buildErrorReport(const std::string& message, const std::string& compiled) {
    // The chunk name ends at the "]" that closes its first "[".
    std::size_t at = 0;
    // Depth lets brackets inside the chunk name pass. In the message [string "a[1]=x"]:2: oops,
    // the scan stops after the last "]", the number read is 2 and the rest is "oops". A message
    // without such a place is returned unchanged.
    int depth = 0;
    for (; at < message.size(); ++at) {
        if (message[at] == '[') ++depth;
        if (message[at] == ']' && --depth == 0) {
            ++at;
            break;
        }
    }
    if (at >= message.size() || message[at] != ':') return message;
    ++at;
    while (at < message.size() && message[at] == ' ') ++at;
    std::size_t end = at;
    while (end < message.size() && message[end] != ':' && static_cast<unsigned char>(message[end]) >= 0x20) ++end;
    std::string number = message.substr(at, end - at);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    if (end >= message.size() || message[end] != ':') return message;
    at = end + 1;
    while (at < message.size() && message[at] != ' ') ++at;
    if (at < message.size()) ++at;
    const std::string rest = message.substr(std::min(at, message.size()));
    long line = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), line);
    if (rest.empty() || number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size())
        return message;
    std::vector<std::string> lines;
    // Collects the line being read; within this function it hides the thread's running instance of
    // the same name.
    std::string current;
    for (std::size_t k = 0; k < compiled.size(); ++k) {
        const char c = compiled[k];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            // A carriage return with a line feed after it counts as one break, or every later line
            // number would be off.
            if (c == '\r' && k + 1 < compiled.size() && compiled[k + 1] == '\n') ++k;
        } else {
            current += c;
        }
    }
    lines.push_back(current);
    const long first = std::max(1L, line - 1);
    if (first > static_cast<long>(lines.size())) return message;
    std::string report = rest;
    for (long k = first; k < first + 3 && k <= static_cast<long>(lines.size()); ++k)
        report += "\r\n> " + lines[static_cast<std::size_t>(k - 1)];
    return report;
}

// A path from the root is kept. Others are taken from the script's folder, so "a.lua" in "/s"
// gives "/s/a.lua"; without a folder the result is empty, which callers must expect.
std::string resolveScriptPath(const ScriptPluginInstance& instance, std::string_view path) {
    if (path.starts_with("/")) return std::string(path);
    const std::string folder = instance.record ? instance.record->folder : std::string();
    if (folder.empty()) return {};
    return folder + "/" + std::string(path);
}

std::vector<float> readNumberList(lua_State* state, int index) {
    const Lua::Api& lua = currentApi();
    std::vector<float> values;
    if (lua.lua_type(state, index) == Lua::typeNil || lua.lua_type(state, index) == Lua::typeNone) return values;
    // A negative index counts from the top and would shift with each push below, so it is made
    // absolute: -1 on a stack of 3 becomes 3.
    if (index < 0) index = lua.lua_gettop(state) + index + 1;
    lua.lua_pushnil(state);
    while (lua.lua_next(state, index) != 0) {
        // Checked here, not by the runtime: its error would leave this frame without unwinding it.
        if (lua.lua_isnumber(state, -1) == 0)
            throw std::runtime_error("bad argument #" + std::to_string(index) + " (number expected in the table)");
        values.push_back(static_cast<float>(lua.lua_tonumber(state, -1)));
        // Removes the value but leaves the key, from which lua_next finds the next entry.
        lua.lua_settop(state, -2);
    }
    return values;
}

} // namespace Plugin
