// The font of loaded text, the options of the object's composition in this frame (blend mode,
// sampler, culling, billboard, draw target, camera parameters, draw state) and the facts a
// script may ask about its surroundings.
//
// Under Lua 5.1 an argument or luaL_error leaves the function without unwinding it, so each one
// reads its arguments first and raises its own errors only where nothing that owns memory lives.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/script_effect.h"
#include "effects/camera_control.h"
#include "foundation/log.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "platform/lua/lua_module.h"
#include "render/resource_cache.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"
#include "script/script_images.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

// The cache key must stay the same as the one load looks up, or a buffer drawn into here could not
// be loaded there.
constexpr std::string_view tempBufferName = "tempbuffer";

struct BlendName {
    std::string_view name;
    int number;
};
// Numbers 13 to 19 have no name.
constexpr std::array<BlendName, 17> blendNames{{{"none", 0},
                                                {"add", 1},
                                                {"sub", 2},
                                                {"mul", 3},
                                                {"screen", 4},
                                                {"overlay", 5},
                                                {"light", 6},
                                                {"dark", 7},
                                                {"brightness", 8},
                                                {"chroma", 9},
                                                {"shadow", 10},
                                                {"light_dark", 11},
                                                {"diff", 12},
                                                {"alpha_add", 20},
                                                {"alpha_add2", 21},
                                                {"alpha_max", 22},
                                                {"alpha_sub", 23}}};

// Gives -1 for an unknown name, because 0 is a valid mode, "none".
int findBlend(std::string_view name) {
    for (const auto& entry : blendNames)
        if (entry.name == name) return entry.number;
    return -1;
}

// Splits 0xRRGGBB into fractions and makes the colour opaque; the top byte is ignored.
std::array<float, 4> colourOf(std::int32_t colour) {
    return {((colour >> 16) & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, (colour & 0xff) / 255.0f, 1.0f};
}

// The camera control that governs the context's object, or none.
Effect::CameraControl* governingCamera(const Effect::EffectContext& context) {
    const auto& control = context.transform.cameraControl;
    if (!control || control->effects.empty()) return nullptr;
    // Only the first effect of the controlling object is looked at; any other type there counts as
    // no camera. The object keeps ownership, so the pointer is for use at once.
    return dynamic_cast<Effect::CameraControl*>(control->effects.front().get());
}

// The field of the camera that a key of the table stands for.
float* cameraField(Effect::CameraParam& camera, std::string_view key) {
    // The pointer leads into the camera passed in, so one lookup serves both reading and writing.
    if (key == "x") return &camera.eye[0];
    if (key == "y") return &camera.eye[1];
    if (key == "z") return &camera.eye[2];
    if (key == "d") return &camera.distance;
    if (key == "tx") return &camera.target[0];
    if (key == "ty") return &camera.target[1];
    if (key == "tz") return &camera.target[2];
    if (key == "rz") return &camera.tilt;
    if (key == "ux") return &camera.up[0];
    if (key == "uy") return &camera.up[1];
    // Any key not listed above ends here, not just "uz", so callers must take their keys from
    // cameraKeys.
    return &camera.up[2];
}
// The keys in the order a new table gets them.
constexpr std::array<const char*, 11> cameraKeys{"x", "y", "z", "d", "tx", "ty", "tz", "rz", "ux", "uy", "uz"};
// The camera keeps its up vector with the opposite sign.
bool isUpKey(std::string_view key) { return key.size() == 2 && key[0] == 'u'; }

// The name of the filter script n places from the effect in the object's chain ("" when none).
std::string_view neighbourScriptName(const Edit::Object& object, const Effect::EffectBase& effect, std::int32_t n,
                                     bool skipDisabled) {
    const auto& chain = object.effects;
    // Finds the effect by its address, so two uses of the same script in one chain are told apart.
    const auto found = std::find_if(chain.begin(), chain.end(), [&](const auto& e) { return e.get() == &effect; });
    if (found == chain.end()) return {};
    std::int64_t at = found - chain.begin();
    std::int64_t left = n;
    // Walks one place at a time, back for a negative n and forward for a positive one. With n 0
    // the loop is skipped and the effect itself is the answer.
    while (left != 0) {
        at += left < 0 ? -1 : 1;
        // Running off either end gives an empty name; the walk does not wrap round.
        if (at < 0 || at >= static_cast<std::int64_t>(chain.size())) return {};
        const auto& reached = chain[static_cast<std::size_t>(at)];
        // Moves on without counting the place: if A is disabled in the chain self, A, B, C, then n
        // 2 reaches C. When disabled ones are not skipped it reaches B.
        if (skipDisabled && reached && reached->disable) continue;
        left += left < 0 ? 1 : -1;
    }
    const auto* script = dynamic_cast<const Effect::ScriptEffect*>(chain[static_cast<std::size_t>(at)].get());
    // Effects that are no filter scripts are counted on the way, but landing on one gives an empty
    // name.
    if (!script || script->role != Effect::EffectRole::Filter || !script->name) return {};
    return script->name;
}

} // namespace

// Reads all arguments before it writes any, so an argument error leaves the font as it was. Name
// and size are set on each call, while a type or colour left out keeps its earlier value.
int setfont(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    const double size = lua.luaL_checknumber(state, 2);
    const std::int32_t type = count > 2 ? checkInteger(lua, state, 3) : 0;
    const std::int32_t colour = count > 3 ? checkInteger(lua, state, 4) : 0;
    const std::int32_t colour2 = count > 4 ? checkInteger(lua, state, 5) : 0;
    ScriptFontState& font = scriptFontState();
    font.name = name;
    font.size = static_cast<float>(size);
    if (count > 2) font.type = type;
    if (count > 3) font.color = colourOf(colour);
    if (count > 4) font.color2 = colourOf(colour2);
    return 0;
}

// Gives one result, whose Lua type depends on the option. An unknown name is an error, since there
// is no value to return.
int getoption(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const char* asked = lua.luaL_checklstring(state, 1, nullptr);
    const std::string_view name(asked);
    ScriptPluginInstance& run = running();

    if (name == "track_mode") {
        const char* track = lua.luaL_checklstring(state, 2, nullptr);
        const Effect::EffectItemNumber* item = run.findTrackItem(track);
        // luaL_error does not return, so the item is not null below. The same holds for the camera
        // tests in this file.
        if (!item) lua.luaL_error(state, "invalid track name=%s", track);
        // The result is the number 0 for a track without a named movement and a string otherwise,
        // so a script has to expect both.
        if (item->usesNoMove() || !item->movement()->name)
            lua.lua_pushinteger(state, 0);
        else
            lua.lua_pushstring(state, item->movement()->name);
        return 1;
    }
    if (name == "section_num") {
        const Effect::EffectContextCommon* context = runContext(run);
        if (!context || !context->object)
            throw System::buildMessageException("Plugin::ScriptPluginInstance::getRenderVideoTarget",
                                                "not effect script.");
        // Midpoints divide the object, so two of them make three sections and none makes one.
        lua.lua_pushinteger(state, static_cast<Lua::Integer>(context->object->midpoints.size()) + 1);
        return 1;
    }
    if (name == "multi_object") {
        lua.lua_pushboolean(state, run.getRenderVideoTarget().extra[1] != 1 ? 1 : 0);
        return 1;
    }
    if (name == "camera_mode") {
        lua.lua_pushboolean(state, run.getRenderVideoTarget().transform.cameraControl ? 1 : 0);
        return 1;
    }
    if (name == "camera_param") {
        Effect::CameraControl* camera = governingCamera(run.getRenderVideoTarget());
        if (!camera) lua.luaL_error(state, "no camera control");
        lua.lua_createtable(state, 0, static_cast<int>(cameraKeys.size()));
        // A copy, because cameraField needs something it can hand out for writing.
        Effect::CameraParam view = camera->camera;
        for (const char* key : cameraKeys) {
            const float value = *cameraField(view, key);
            // The sign is turned here and turned back in setoption, so a table read and written
            // back leaves the camera unchanged.
            lua.lua_pushnumber(state, isUpKey(key) ? -value : value);
            // Pops the value and leaves the table on top, ready for the next key and at last as
            // the result.
            lua.lua_setfield(state, -2, key);
        }
        return 1;
    }
    if (name == "gui") {
        // The editor's preview is the render that gathers anchors.
        lua.lua_pushboolean(state, run.getRenderVideoTarget().anchorList ? 1 : 0);
        return 1;
    }
    if (name == "script_name") {
        // Without an argument n is 0, which asks for the script's own name.
        const std::int32_t n = count >= 2 ? checkInteger(lua, state, 2) : 0;
        const bool skipDisabled = count >= 3 && lua.lua_toboolean(state, 3) != 0;
        const Effect::ScriptEffect& effect = run.getEffect();
        const Effect::EffectContextCommon* context = runContext(run);
        const std::string_view found =
            context && context->object ? neighbourScriptName(*context->object, effect, n, skipDisabled) : "";
        // The view need not end in a zero byte, so a string is made of it. Lua takes its own copy,
        // and no Lua argument check follows while the string lives.
        lua.lua_pushstring(state, std::string(found).c_str());
        return 1;
    }
    lua.luaL_error(state, "invalid get option name=%s", asked);
    return 0;
}

// Each option reads its arguments before it changes the run or its context. None gives a result to
// the script.
int setoption(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const char* asked = lua.luaL_checklstring(state, 1, nullptr);
    const std::string_view name(asked);
    ScriptPluginInstance& run = running();

    if (name == "focus_mode") {
        const std::string_view value(lua.luaL_checklstring(state, 2, nullptr));
        Effect::EffectContext& context = run.getRenderVideoTarget();
        // The flag is only ever set here; any other value is ignored without an error.
        if (value == "fixed_size") context.fixedSizeFocus = true;
        return 0;
    }
    if (name == "drawtarget" || name == "dst") {
        const char* value = lua.luaL_checklstring(state, 2, nullptr);
        const std::string_view kind(value);
        if (kind == "framebuffer" || kind == "frm") {
            // No draw target means drawing to the frame.
            run.drawTarget.reset();
            return 0;
        }
        if (kind != "tempbuffer" && kind != "tmp") lua.luaL_error(state, "invalid drawtarget type=%s", value);
        // A width without a height raises an error, because the fourth argument is then required.
        const bool sized = count >= 3;
        const std::int32_t width = sized ? checkInteger(lua, state, 3) : 0;
        const std::int32_t height = sized ? checkInteger(lua, state, 4) : 0;
        run.getRenderVideoTarget();
        Render::ResourceCache& cache = ScriptImages::cache(run);
        const std::string key(tempBufferName);
        if (!sized) {
            // Without a size the existing buffer is picked up with its contents, and none is
            // created.
            run.drawTarget = cache.find(key);
            return 0;
        }
        // The lock covers both making the buffer and clearing it.
        auto lock = Media::Direct3DService::get().lock();
        // The clamp comes before the cast to unsigned, so a negative size becomes 1 and does not
        // wrap to a huge one.
        auto image = cache.getOrCreate(key, static_cast<std::uint32_t>(std::clamp(width, 1, 16384)),
                                       static_cast<std::uint32_t>(std::clamp(height, 1, 16384)));
        const float clear[4] = {0, 0, 0, 0};
        // Giving a size starts from a transparent buffer even when the cache hands back one
        // already in use.
        image->clearRenderTarget(clear);
        run.drawTarget = std::move(image);
        return 0;
    }
    if (name == "sampler") {
        const std::string_view value(lua.luaL_checklstring(state, 2, nullptr));
        Effect::EffectContext& context = run.getRenderVideoTarget();
        int index = -1;
        if (value == "clip") index = 0;
        if (value == "clamp") index = 1;
        if (value == "loop") index = 2;
        // The three numbers are positions in the shared list of sampler states and must follow its
        // order. An unknown name sets no sampler and raises no error.
        context.transform.sampler =
            index < 0 ? nullptr : Media::DrawResources::get().samplerStates[static_cast<std::size_t>(index)];
        return 0;
    }
    if (name == "blend") {
        int blend = 0;
        // Lua counts a string such as "3" as a number, so it takes this way too. Numbers are
        // clamped, 99 to 23, and can reach the modes without a name.
        if (lua.lua_isnumber(state, 2) != 0) {
            blend = static_cast<int>(std::clamp<Lua::Integer>(lua.luaL_checkinteger(state, 2), 0, 23));
        } else {
            const char* value = lua.luaL_checklstring(state, 2, nullptr);
            blend = findBlend(value);
            if (blend < 0) lua.luaL_error(state, "invalid blend type=%s", value);
        }
        // Written only once the value has been accepted, so a bad name leaves the old mode in
        // force.
        run.getRenderVideoTarget().transform.blendMode = blend;
        return 0;
    }
    if (name == "culling") {
        const std::int32_t value = checkInteger(lua, state, 2);
        run.getRenderVideoTarget().transform.hideBackFace = value != 0;
        return 0;
    }
    if (name == "billboard") {
        const std::int32_t value = checkInteger(lua, state, 2);
        run.getRenderVideoTarget().transform.orientation = value;
        return 0;
    }
    if (name == "draw_state") {
        // Follows Lua's idea of truth: nil or a missing argument is false, but the number 0 is
        // true.
        run.drawState = lua.lua_toboolean(state, 2) != 0;
        return 0;
    }
    if (name == "camera_param") {
        if (lua.lua_type(state, 2) != Lua::typeTable)
            lua.luaL_error(state, "bad argument #2 to 'setoption' (table expected)");
        Effect::CameraControl* camera = governingCamera(run.getRenderVideoTarget());
        if (!camera) lua.luaL_error(state, "no camera control");
        // The changes gather in a copy and are written back together, so an error raised while the
        // table is read leaves the camera as it was.
        Effect::CameraParam view = camera->camera;
        for (const char* key : cameraKeys) {
            lua.lua_getfield(state, 2, key);
            // A key left out does not keep its value: a table with only x sets the eye's y and z,
            // the target and the up vector to 0. To change one field, a script starts from the
            // table that getoption gives.
            const float value = static_cast<float>(lua.lua_tonumber(state, -1)); // missing or no number: 0
            // Takes the value just read off the stack, so the stack does not grow with the keys.
            lua.lua_settop(state, -2);
            *cameraField(view, key) = isUpKey(key) ? -value : value;
        }
        camera->camera = view;
        return 0;
    }
    // Accepted without effect, so scripts that set them run without a log entry.
    if (name == "antialias" || name == "shadow") return 0;
    // Unlike in getoption, an unknown name is only logged and the script carries on.
    System::Log::script(displayName(run), "invalid set option name=%s", asked);
    return 0;
}

} // namespace Plugin::ScriptFunctions
