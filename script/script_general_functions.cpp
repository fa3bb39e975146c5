// The general script functions: messages, the log, random numbers, facts of the run, filters
// applied in the middle of a script and the sound of the frame.
//
// The runtime's checked readers leave a failing function without unwinding it under Lua 5.1, so
// every function reads and checks its arguments before it makes anything that owns memory.
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/script_effect.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "io/output_service.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/audio_render_section.h"
#include "render/audio_rendering_buffer.h"
#include "render/cache/audio_cache.h"
#include "render/cache/cache_service.h"
#include "render/cache/render_source.h"
#include "render/object_list.h"
#include "render/render_service.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

// The two 64-bit mixes of the seed and the frame.
std::uint64_t mixRandom(std::int32_t seed, std::int32_t frame) {
    const std::uint64_t s = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed));
    const std::uint64_t f = static_cast<std::uint64_t>(static_cast<std::int64_t>(frame));
    std::uint64_t x = s * 135829u + f * 97553u;
    x = ((x << 17) ^ x ^ 0x137BD137BD137BD1u) + s;
    x = ((x >> 19) ^ x ^ 0x37BD137BD137BD13u) + f;
    x = ((x << 41) ^ x ^ 0x7BD137BD137BD137u) + s;
    x = ((x >> 47) ^ x ^ 0xBD137BD137BD137Bu) + f;
    std::uint64_t y = x * 97555u - (x / 135829u) * 135829u;
    y = (y << 17) ^ y ^ 0x137BD137BD137BD1u;
    y = (y >> 19) ^ y ^ 0x37BD137BD137BD13u;
    y = (y << 41) ^ y ^ 0x7BD137BD137BD137u;
    y = (y >> 47) ^ y ^ 0xBD137BD137BD137Bu;
    return y;
}

// The sound of the run's frame: the scene's mix, or the file's samples from the object's start.
// None when it cannot be had; never waits for a render that cannot come.
std::shared_ptr<const Media::AudioBuffer>
frameSound(ScriptPluginInstance& run, const Effect::EffectContextCommon& context, const std::string& file) {
    if (file == "audiobuffer") {
        Render::RenderService* render = Cache::renderService();
        if (!render || !context.scene) return nullptr;
        auto buffer = render->audio.requestSceneAudio(context.scene, context.frame);
        // The audio worker always sets the event: without samples when the render failed or was
        // dropped, or its threads stopped.
        buffer->wait();
        return buffer;
    }
    const std::string path = resolveScriptPath(run, file);
    Cache::AudioCache* cache = Cache::findAudioCache();
    if (path.empty() || !cache || !context.scene) return nullptr;
    const Render::FrameAudioRange range = Render::getFrameAudioRange(context);
    if (range.count <= 0 || range.rate <= 0) return nullptr;
    return Cache::getAudioBuffer(*cache, path, 0, {range.offset, static_cast<std::uint32_t>(range.rate)},
                                 static_cast<std::uint32_t>(range.count), 0.0, 1.0);
}

// Runs the image of the instance through the filter, between writing the placement back and
// handing the variables over again.
template <typename Filter>
void filterObjectImage(ScriptPluginInstance& run, Effect::EffectContext& target, Filter filter) {
    run.getObjectVariables();
    Effect::ImageHandle image = std::move(run.objectImage);
    run.objectImage = filter(target, std::move(image));
    run.setObjectVariables();
}

} // namespace

int mes(lua_State* state) {
    const char* text = currentApi().luaL_checklstring(state, 1, nullptr);
    running().messageText += text;
    return 0;
}

int debug_print(lua_State* state) {
    const char* text = currentApi().luaL_checklstring(state, 1, nullptr);
    System::Log::script(displayName(running()), "%s", text);
    return 0;
}

int rand(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const std::int32_t a = checkInteger(lua, state, 1), b = checkInteger(lua, state, 2);
    const std::int32_t seedArgument = count >= 3 ? checkInteger(lua, state, 3) : 0;
    const std::int32_t frameArgument = count >= 4 ? checkInteger(lua, state, 4) : 0;
    const std::int32_t low = std::min(a, b), high = std::max(a, b);

    const ScriptPluginInstance& run = running();
    std::uint32_t seed = 0;
    std::int32_t frame = 0;
    if (const Effect::EffectContextCommon* context = runContext(run)) {
        const int layer = context->object ? context->object->layer : context->layer;
        seed = static_cast<std::uint32_t>(layer) * 1913u;
        frame = context->frame - context->frameOffset;
    }
    if (run.renderTarget) seed ^= static_cast<std::uint32_t>(run.renderTarget->extra[0]) * 757u;
    if (run.movementItem) seed ^= static_cast<std::uint32_t>(run.movementItem->getRandomSeed());
    if (count >= 3) {
        if (seedArgument < 0)
            seed = static_cast<std::uint32_t>(-static_cast<std::int64_t>(seedArgument));
        else
            seed += static_cast<std::uint32_t>(seedArgument);
    }
    if (count >= 4) frame = frameArgument;

    const std::uint64_t y = mixRandom(static_cast<std::int32_t>(seed), frame);
    // The width of the range in 64 bits: the full 32-bit range has 2^32 values, not 0.
    const std::uint64_t width = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
    const std::int64_t value = static_cast<std::int64_t>(low) + static_cast<std::int64_t>(y % width);
    lua.lua_pushnumber(state, static_cast<double>(value));
    return 1;
}

int getinfo(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    const std::string_view asked(name);
    if (asked == "script_path") {
        const ScriptPluginInstance& run = running();
        const std::string folder = (run.record ? run.record->folder : std::string()) + "/";
        lua.lua_pushstring(state, folder.c_str());
        return 1;
    }
    if (asked == "saving") {
        const bool saving = OutputService::exists() && OutputService::get().runningJob() != nullptr;
        lua.lua_pushboolean(state, saving ? 1 : 0);
        return 1;
    }
    if (asked == "image_max") {
        lua.lua_pushnumber(state, 16384);
        lua.lua_pushnumber(state, 16384);
        return 2;
    }
    lua.luaL_error(state, "invalid get info name=%s", name);
    return 0;
}

int effect(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    // Every argument is checked first; the numbers among the values are noted before their text is
    // taken, which turns them into strings on the stack.
    if (count >= 1) lua.luaL_checklstring(state, 1, nullptr);
    for (int i = 3; i <= count; i += 2) {
        if (lua.lua_isstring(state, i - 1) == 0) lua.luaL_checklstring(state, i - 1, nullptr);
        if (lua.lua_isstring(state, i) == 0) lua.luaL_checklstring(state, i, nullptr);
    }
    std::vector<bool> isNumber(static_cast<std::size_t>(std::max(count, 0)) + 1, false);
    for (int i = 3; i <= count; i += 2)
        isNumber[static_cast<std::size_t>(i)] = lua.lua_type(state, i) == Lua::typeNumber;

    ScriptPluginInstance& run = running();
    Effect::EffectContext& target = run.getRenderVideoTarget();
    if (!run.objectImage || run.objectImage->width == 0 || run.objectImage->height == 0) return 0;
    if (count == 0) {
        const Effect::ScriptEffect& self = run.getEffect();
        filterObjectImage(run, target, [&self](Effect::EffectContext& context, Effect::ImageHandle image) {
            return Render::processObjectImageWithoutAnchors(context, std::move(image), &self);
        });
        return 0;
    }

    const std::string name = lua.lua_tolstring(state, 1, nullptr);
    const std::string source = displayName(run);
    std::shared_ptr<Effect::EffectBase> filter =
        Effect::EffectService::exists() ? Effect::EffectService::get().createEffect(name) : nullptr;
    if (!filter || !filter->isVideoFilter()) {
        System::Log::script(source, "invalid filter effect. effect=%s", name);
        return 0;
    }
    for (int i = 3; i <= count; i += 2) {
        const std::string param = lua.lua_tolstring(state, i - 1, nullptr);
        const std::string value = lua.lua_tolstring(state, i, nullptr);
        const bool number = isNumber[static_cast<std::size_t>(i)];
        // Values become item data through the items' own readers, never code.
        const auto named = std::find_if(filter->items.begin(), filter->items.end(),
                                        [&param](const Effect::EffectItem* item) { return item->name == param; });
        if (Effect::EffectItem* item = named != filter->items.end() ? *named : nullptr) {
            if (number)
                item->fromNumberText(value);
            else
                item->fromString(value);
        } else if (Effect::EffectItem* older = Effect::EffectBase::findOldScriptItem(*filter, param)) {
            older->fromOldString(value, param, name, number);
        } else {
            System::Log::script(source, "invalid filter effect param. effect=%s param=%s", name, param);
        }
    }
    filterObjectImage(run, target, [&filter](Effect::EffectContext& context, Effect::ImageHandle image) {
        return filter->filterVideo(context, std::move(image));
    });
    return 0;
}

int getaudio(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const int bufferType = lua.lua_type(state, 1);
    if (bufferType != Lua::typeNil && bufferType != Lua::typeTable && bufferType != Lua::typeNone)
        lua.luaL_error(state, "bad argument #1 to 'getaudio' (table expected, got %s)", Lua::typeName(bufferType));
    const char* file = lua.luaL_checklstring(state, 2, nullptr);
    const char* kind = lua.luaL_checklstring(state, 3, nullptr);
    const std::int32_t size = count >= 4 ? checkInteger(lua, state, 4) : 65536;
    if (size < 1) return 0;

    ScriptPluginInstance& run = running();
    const Effect::EffectContextCommon* context = runContext(run);
    if (!context)
        throw System::buildMessageException("Plugin::ScriptPluginInstance::getRenderVideoTarget", "not effect script.");
    // The values go to memory the runtime owns, so that nothing of ours is left behind should
    // storing them into the script's table raise.
    float* values = nullptr;
    int n = 0;
    {
        const auto sound = frameSound(run, *context, file);
        if (!sound || sound->getSampleCount() <= 0) return 0;
        std::vector<float> made;
        const std::string_view type(kind);
        if (type == "spectrum") {
            made = sound->getSpectrum(std::min(size, 1024));
        } else if (type == "fourier") {
            made = sound->getFourier();
        } else {
            const int samples = std::min(sound->getSampleCount(), size);
            const float* left = sound->getChannelBuffer(0);
            const float* right = sound->getChannelBuffer(1);
            made.resize(static_cast<std::size_t>(samples));
            for (int i = 0; i < samples; ++i) made[static_cast<std::size_t>(i)] = (left[i] + right[i]) * 32768.0f;
        }
        n = static_cast<int>(made.size());
        values = static_cast<float*>(lua.lua_newuserdata(state, std::max<std::size_t>(made.size(), 1) * sizeof(float)));
        std::copy(made.begin(), made.end(), values);
    }
    // The userdata stays on the stack, below the results, while it is read.
    const int rate = context->scene ? context->scene->audioRate : 0;
    const bool fresh = bufferType != Lua::typeTable;
    if (fresh) {
        lua.lua_pushnumber(state, n);
        lua.lua_pushnumber(state, rate);
        lua.lua_createtable(state, n, 0);
    }
    const int table = fresh ? lua.lua_gettop(state) : 1;
    for (int i = 0; i < n; ++i) {
        lua.lua_pushnumber(state, i + 1);
        lua.lua_pushnumber(state, values[i]);
        lua.lua_settable(state, table);
    }
    if (fresh) return 3;
    lua.lua_pushnumber(state, n);
    lua.lua_pushnumber(state, rate);
    return 2;
}

int unsupported(lua_State* state) {
    currentApi().luaL_error(state, "unsupported");
    return 0;
}

} // namespace Plugin::ScriptFunctions
