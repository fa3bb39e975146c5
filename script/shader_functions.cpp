// obj.pixelshader and obj.computeshader: the script's own shaders run over named images (the
// object image, the frame, the request's cache images) with a list of constants. A shader that
// reads an image it writes reads a snapshot copy of it; whatever a call binds is unbound again on
// every path, so the next draw of the frame finds nothing of it.
//
// A call reads its arguments in order: the shader's name, then the outputs, the inputs, the
// constants and the rest, so the first fault named is the first one met. Under Lua 5.1 an argument
// error leaves the function without unwinding it, so only the name is checked by the runtime;
// every later argument is checked here and thrown.
#include "effect/script_effect.h"
#include "effect/script_shader_cache.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/lua/lua_module.h"
#include "render/resource_cache.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"
#include "script/script_images.h"
#include "script/shader_buffers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

// The runtime's wording of an argument error, thrown so that this frame unwinds.
[[noreturn]] void argumentError(int index, const char* function, const std::string& detail) {
    throw std::runtime_error(System::format("bad argument #%d to '%s' (%s)", index, function, detail));
}

// Checks a buffer-name argument: a name, a table of names or nil.
void checkNames(const Lua::Api& lua, lua_State* state, int index, const char* function) {
    const int type = lua.lua_type(state, index);
    if (type == Lua::typeNil || type == Lua::typeTable || lua.lua_isstring(state, index) != 0) return;
    argumentError(index, function, std::string("string expected, got ") + Lua::typeName(type));
}

// The text of an argument that must be a string (a number reads as its text).
const char* checkText(const Lua::Api& lua, lua_State* state, int index, const char* function) {
    if (lua.lua_isstring(state, index) == 0)
        argumentError(index, function,
                      std::string("string expected, got ") + Lua::typeName(lua.lua_type(state, index)));
    return lua.lua_tolstring(state, index, nullptr);
}

// An argument that must be a number, as a whole number.
Lua::Integer checkWhole(const Lua::Api& lua, lua_State* state, int index, const char* function) {
    if (lua.lua_isnumber(state, index) == 0)
        argumentError(index, function,
                      std::string("number expected, got ") + Lua::typeName(lua.lua_type(state, index)));
    return lua.lua_tointeger(state, index);
}

// The names of a checked buffer-name argument, in the runtime's traversal order.
std::vector<std::string> readNames(const Lua::Api& lua, lua_State* state, int index, const char* function) {
    std::vector<std::string> names;
    const int type = lua.lua_type(state, index);
    if (type == Lua::typeNil) return names;
    if (type != Lua::typeTable) {
        std::size_t size = 0;
        const char* text = lua.lua_tolstring(state, index, &size);
        names.emplace_back(text, size);
        return names;
    }
    lua.lua_pushnil(state);
    while (lua.lua_next(state, index) != 0) {
        if (lua.lua_isstring(state, -1) == 0) {
            const std::string got = Lua::typeName(lua.lua_type(state, -1));
            lua.lua_settop(state, -3);
            argumentError(index, function, "string expected in the table, got " + got);
        }
        std::size_t size = 0;
        const char* text = lua.lua_tolstring(state, -1, &size);
        names.emplace_back(text, size);
        lua.lua_settop(state, -2);
    }
    return names;
}

// The images of the names; a name of no image is logged and skipped.
Media::ShaderBufferList bufferList(ScriptPluginInstance& run, const std::vector<std::string>& names) {
    Media::ShaderBufferList list;
    for (const std::string& name : names) {
        std::unique_ptr<Media::ShaderBufferInstance> buffer;
        if (name == "object") {
            if (Media::ResourceBuffer* image = ScriptImages::objectImage(run))
                buffer = std::make_unique<Media::ShaderResourceBuffer>(*image);
        } else if (name == "tempbuffer" || name.starts_with("cache:")) {
            // Looking it up moves it to the front of the cache.
            if (auto image = ScriptImages::cache(run).find(name); image && image->hasTexture())
                buffer = std::make_unique<Media::ShaderResourceBuffer>(std::move(image));
        } else if (name == "framebuffer") {
            if (Media::RenderBuffer* frame = ScriptImages::frameBuffer(run))
                buffer = std::make_unique<Media::ShaderRenderBuffer>(*frame);
        }
        if (buffer)
            list.push_back(std::move(buffer));
        else
            System::Log::script(displayName(run), "invalid buffer type. name=%s", name);
    }
    return list;
}

// Checks the constants argument: absent, nil or a table.
void checkConstants(const Lua::Api& lua, lua_State* state, int index, const char* function) {
    const int type = lua.lua_type(state, index);
    if (type != Lua::typeNone && type != Lua::typeNil && type != Lua::typeTable)
        argumentError(index, function, std::string("table expected, got ") + Lua::typeName(type));
}

// The constants as one buffer of whole float4 rows (zeros after the last number); none without
// numbers.
std::unique_ptr<Media::ConstantBufferCommon> constantBuffer(lua_State* state, int index) {
    std::vector<float> numbers = readNumberList(state, index);
    if (numbers.empty()) return nullptr;
    numbers.resize((numbers.size() + 3) / 4 * 4, 0.0f);
    auto buffer = std::make_unique<Media::ConstantBufferCommon>();
    buffer->create(numbers.data(), numbers.size() * sizeof(float));
    return buffer;
}

// The object's pixel copy goes when one of the images written is the one it was read from.
void dropCopyOf(ScriptPluginInstance& run, const Media::ShaderBufferList& outputs) {
    for (const auto& output : outputs)
        if (run.pixelCopy && output->getBuffer()->generation() == run.pixelCopySource) run.dropPixelCopy();
}

bool writes(const Media::ShaderBufferList& outputs, const Media::ShaderBufferInstance& input) {
    for (const auto& output : outputs)
        if (output->getBuffer() == input.getBuffer()) return true;
    return false;
}

// What a call bound, unbound when it ends however it ends: texture units, storage units, the
// render target, the constant buffer, and the samplers it cleared put back.
class Bindings {
public:
    explicit Bindings(Media::Direct3DService& service) : service_(service) {}
    ~Bindings() {
        for (unsigned unit : textures_) service_.bindShaderResource(unit, {});
        for (unsigned unit : storage_) service_.clearComputeUnorderedAccessView(unit);
        if (target_) service_.unbindRenderTargets();
        if (constants_) Media::ConstantBufferCommon::unbind(0);
        for (const auto& [slot, sampler] : samplers_) service_.setSampler(slot, sampler);
    }
    Bindings(const Bindings&) = delete;
    Bindings& operator=(const Bindings&) = delete;

    void texture(unsigned unit, Media::ShaderResourceView view) {
        textures_.push_back(unit);
        service_.bindShaderResource(unit, view);
    }
    // The units a shader's further samplers copy its textures onto.
    void shaderUnits(const Media::ShaderBase& shader) {
        for (const auto& texture : shader.reflection().textures)
            if (texture.source != texture.binding) textures_.push_back(texture.binding);
    }
    void storage(unsigned unit, Media::ShaderBufferInstance& buffer) {
        storage_.push_back(unit);
        buffer.setUnorderedAccessView(unit);
    }
    void target(Media::ShaderBufferInstance& buffer) {
        target_ = true;
        buffer.setRenderTarget();
    }
    void constants(const Media::ConstantBufferCommon& buffer) {
        constants_ = true;
        buffer.bind(0);
    }
    // The script binds no sampler: every slot the shader samples through is left empty for the
    // call, which the service answers with its linear, clamped default.
    void defaultSamplers(const Media::ShaderBase& shader) {
        for (const auto& texture : shader.reflection().textures) {
            if (texture.samplerBinding < 0) continue;
            const auto slot = static_cast<unsigned>(texture.samplerBinding);
            samplers_.emplace_back(slot, service_.samplerAt(slot));
            service_.setSampler(slot, nullptr);
        }
    }

private:
    Media::Direct3DService& service_;
    std::vector<unsigned> textures_, storage_;
    std::vector<std::pair<unsigned, const Media::SamplerState*>> samplers_;
    bool target_ = false;
    bool constants_ = false;
};

Effect::ScriptShaderCache* shaderCache(ScriptPluginInstance& run) {
    run.getEffect();
    return run.record ? run.record->shaders.get() : nullptr;
}

// The blend states of the modes: copy (blending off), draw, mask, add.
std::optional<std::size_t> blendIndex(std::string_view mode) {
    if (mode == "copy") return 3;
    if (mode == "draw") return 0;
    if (mode == "mask") return 7;
    if (mode == "add") return 11;
    return std::nullopt;
}

} // namespace

int pixelshader(lua_State* state) {
    const Lua::Api& lua = currentApi();
    constexpr const char* function = "pixelshader";
    const int count = lua.lua_gettop(state);
    const char* name = lua.luaL_checklstring(state, 1, nullptr);

    ScriptPluginInstance& run = running();
    Effect::ScriptShaderCache* shaders = shaderCache(run);
    std::shared_ptr<Media::PixelShader> shader = shaders ? shaders->getPixelShader(name) : nullptr;
    if (!shader || !shader->isLoaded()) throw std::runtime_error(System::format("invalid shader name. name=%s", name));
    auto lock = Media::Direct3DService::get().lock();
    checkNames(lua, state, 2, function);
    Media::ShaderBufferList outputs = bufferList(run, readNames(lua, state, 2, function));
    if (outputs.size() != 1) throw std::runtime_error("invalid shader output parameter");
    dropCopyOf(run, outputs);
    checkNames(lua, state, 3, function);
    Media::ShaderBufferList inputs = bufferList(run, readNames(lua, state, 3, function));
    checkConstants(lua, state, 4, function);
    std::unique_ptr<Media::ConstantBufferCommon> constants = constantBuffer(state, 4);
    const Media::BlendState* blend = nullptr;
    if (count >= 5 && lua.lua_type(state, 5) != Lua::typeNil) {
        const char* mode = checkText(lua, state, 5, function);
        const auto index = blendIndex(mode);
        if (!index) throw std::runtime_error(System::format("invalid shader blend mode. mode=%s", mode));
        blend = Media::DrawResources::get().blendStates[*index];
    }

    // The views first: a snapshot copy may draw, which would undo bindings made before it.
    std::vector<Media::ShaderResourceView> views;
    views.reserve(inputs.size());
    for (const auto& input : inputs)
        views.push_back(input->getBuffer() == outputs.front()->getBuffer() ? input->getShaderResourceViewCopy()
                                                                           : input->getShaderResourceView());
    Media::Direct3DService& service = Media::Direct3DService::get();
    Bindings bound(service);
    bound.target(*outputs.front());
    for (std::size_t k = 0; k < views.size(); ++k) bound.texture(static_cast<unsigned>(k), views[k]);
    if (constants) bound.constants(*constants);
    bound.shaderUnits(*shader);
    bound.defaultSamplers(*shader);
    shader->drawRoutine(*shader, blend, nullptr);
    return 0;
}

int computeshader(lua_State* state) {
    const Lua::Api& lua = currentApi();
    constexpr const char* function = "computeshader";
    const int count = lua.lua_gettop(state);
    const char* name = lua.luaL_checklstring(state, 1, nullptr);

    ScriptPluginInstance& run = running();
    Effect::ScriptShaderCache* shaders = shaderCache(run);
    std::shared_ptr<Media::ComputeShader> shader = shaders ? shaders->getComputeShader(name) : nullptr;
    if (!shader || !shader->isLoaded()) throw std::runtime_error(System::format("invalid shader name. name=%s", name));
    auto lock = Media::Direct3DService::get().lock();
    checkNames(lua, state, 2, function);
    Media::ShaderBufferList outputs = bufferList(run, readNames(lua, state, 2, function));
    if (outputs.empty()) throw std::runtime_error("invalid shader output parameter");
    checkNames(lua, state, 3, function);
    Media::ShaderBufferList inputs = bufferList(run, readNames(lua, state, 3, function));
    checkConstants(lua, state, 4, function);
    std::unique_ptr<Media::ConstantBufferCommon> constants = constantBuffer(state, 4);
    // Group counts, read whole as the runtime has them: a negative one stays negative.
    std::array<Lua::Integer, 3> groups{1, 1, 1};
    const std::array<unsigned, 3> limit = shader->groupCountLimit();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const int index = static_cast<int>(5 + axis);
        if (count < index) break;
        groups[axis] = checkWhole(lua, state, index, function);
        if (groups[axis] > static_cast<Lua::Integer>(limit[axis]))
            argumentError(index, function,
                          System::format("%lld thread groups, the device's most is %u",
                                         static_cast<long long>(groups[axis]), limit[axis]));
    }
    // A count below 1 dispatches nothing.
    for (const Lua::Integer groupCount : groups)
        if (groupCount < 1) return 0;
    dropCopyOf(run, outputs);

    std::vector<Media::ShaderResourceView> views;
    views.reserve(inputs.size());
    for (const auto& input : inputs)
        views.push_back(writes(outputs, *input) ? input->getShaderResourceViewCopy() : input->getShaderResourceView());
    Media::Direct3DService& service = Media::Direct3DService::get();
    Bindings bound(service);
    for (std::size_t k = 0; k < outputs.size(); ++k) bound.storage(static_cast<unsigned>(k), *outputs[k]);
    for (std::size_t k = 0; k < views.size(); ++k) bound.texture(static_cast<unsigned>(k), views[k]);
    if (constants) bound.constants(*constants);
    bound.shaderUnits(*shader);
    bound.defaultSamplers(*shader);
    shader->dispatch(static_cast<unsigned>(groups[0]), static_cast<unsigned>(groups[1]),
                     static_cast<unsigned>(groups[2]));
    return 0;
}

} // namespace Plugin::ScriptFunctions
