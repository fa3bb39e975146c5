// A script draws its object image as often as it likes: into the frame through the object's own
// output stage (the object then counts as drawn), or into the draw target a script chose.
//
// Under Lua 5.1 an argument error leaves the function without unwinding it, so the arguments are
// read before anything that owns memory is made.
#include "effect/output_shader_effect.h"
#include "effects/scene_change_script.h"
#include "effects/standard_outputs.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "model/object.h"
#include "platform/lua/lua_module.h"
#include "render/object_list.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Plugin {

namespace {

// The scene-change script that is the source of the context's object, or none.
Effect::SceneChangeScript* sceneChangeSource(const Effect::EffectContext& context) {
    if (!context.object || context.object->effects.empty()) return nullptr;
    const auto& first = context.object->effects.front();
    if (!first || first->role != Effect::EffectRole::Control) return nullptr;
    return dynamic_cast<Effect::SceneChangeScript*>(first.get());
}

// Draws the object image with the vertex list (none: the image's rectangle) and the draw's
// offsets: into the draw target when there is one, else through the object's output, after which
// the object counts as drawn. Coloured quads sample nothing, so they come without an image and a
// transparent pixel stands in for it.
void drawObject(ScriptPluginInstance& run, Effect::EffectContext& context, Media::ResourceBuffer* image,
                const std::array<double, 8>& a, std::shared_ptr<Media::VertexList> vertices) {
    std::unique_ptr<Media::ResourceBuffer> standIn;
    if (!image) {
        auto lock = Media::Direct3DService::get().lock();
        standIn = std::make_unique<Media::ResourceBuffer>(1, 1);
        constexpr std::array<float, 4> clear{0, 0, 0, 0};
        standIn->clear(clear.data());
        image = standIn.get();
    }
    if (run.drawTarget) {
        // The draw parameters: the arguments alone, with the context's blend and sampler.
        Effect::ObjectTransformContext parameters;
        parameters.x = static_cast<float>(a[0]);
        parameters.y = static_cast<float>(a[1]);
        parameters.z = static_cast<float>(a[2]);
        parameters.zoomX = parameters.zoomY = parameters.zoomZ = static_cast<float>(a[3]);
        parameters.alpha = static_cast<float>(a[4]);
        parameters.rotationX = static_cast<float>(a[5]);
        parameters.rotationY = static_cast<float>(a[6]);
        parameters.rotationZ = static_cast<float>(a[7]);
        parameters.blendMode = context.transform.blendMode;
        parameters.sampler = context.transform.sampler;
        const auto target = run.drawTarget; // the draw may not outlive its target
        drawToTarget(run, parameters, *target, *image, vertices.get());
        return;
    }
    Effect::EffectContext copy = context;
    Effect::ObjectTransformContext& t = copy.transform;
    t.x += static_cast<float>(a[0]);
    t.y += static_cast<float>(a[1]);
    t.z += static_cast<float>(a[2]);
    t.zoomX *= static_cast<float>(a[3]);
    t.zoomY *= static_cast<float>(a[3]);
    t.zoomZ *= static_cast<float>(a[3]);
    t.alpha *= static_cast<float>(a[4]);
    t.rotationX += static_cast<float>(a[5]);
    t.rotationY += static_cast<float>(a[6]);
    t.rotationZ += static_cast<float>(a[7]);
    if (vertices) copy.vertexList = std::move(vertices);
    {
        auto lock = Media::Direct3DService::get().lock();
        if (Effect::SceneChangeScript* scene = sceneChangeSource(copy)) {
            if (copy.transform.target) scene->drawObject3D(copy, *copy.transform.target, *image);
        } else {
            Render::drawObjectImage(copy, image);
        }
    }
    run.drawState = true;
}

bool hasPixels(const Media::ResourceBuffer* image) { return image && image->width > 0 && image->height > 0; }

// The numbers of the quad table on the top of the stack, in the runtime's traversal order.
std::vector<float> quadNumbers(const Lua::Api& lua, lua_State* state) {
    std::vector<float> numbers;
    const int table = lua.lua_gettop(state);
    lua.lua_pushnil(state);
    while (lua.lua_next(state, table) != 0) {
        // Checked here: the runtime's own error would leave this frame without unwinding it.
        if (lua.lua_isnumber(state, -1) == 0)
            throw std::runtime_error("bad argument #1 to 'drawpoly' (number expected)");
        numbers.push_back(static_cast<float>(lua.lua_tonumber(state, -1)));
        lua.lua_settop(state, -2);
    }
    return numbers;
}

} // namespace

void drawToTarget(ScriptPluginInstance& instance, const Effect::ObjectTransformContext& parameters,
                  Media::ResourceBuffer& target, Media::ResourceBuffer& source, Media::VertexList* vertices) {
    Effect::EffectContext& context = instance.getRenderVideoTarget();
    Effect::OutputShaderEffect* stage = sceneChangeSource(context);
    if (!stage && context.objectList && !context.objectList->empty()) {
        const auto& head = context.objectList->front();
        if (head && head->effects.size() >= 2) stage = dynamic_cast<Effect::BasicOutput*>(head->effects[1].get());
    }
    if (!stage) return;
    auto lock = Media::Direct3DService::get().lock();
    stage->drawBuffer(context.facts.placements("Plugin::ScriptPluginInstance::drawToTarget"), parameters, target,
                      source, vertices);
}

namespace ScriptFunctions {

int draw(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = std::min(lua.lua_gettop(state), 8);
    // ox, oy, oz, zoom, alpha, rx, ry, rz
    std::array<double, 8> a{0, 0, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < count; ++i) a[static_cast<std::size_t>(i)] = lua.luaL_checknumber(state, i + 1);
    ScriptPluginInstance& run = ScriptSupport::running();
    Effect::EffectContext& context = run.getRenderVideoTarget();
    Media::ResourceBuffer* image = run.objectImage.get();
    if (!hasPixels(image)) return 0;
    if (!run.drawTarget) run.getObjectVariables();
    drawObject(run, context, image, a, nullptr);
    return 0;
}

int drawpoly(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    if (lua.lua_type(state, 1) != Lua::typeTable) {
        // One quad: twelve corner numbers, then eight texture coordinates in pixels and the alpha.
        std::array<double, 21> n{};
        const int read = count >= 13 ? std::min(count, 21) : 12;
        for (int i = 0; i < read; ++i) n[static_cast<std::size_t>(i)] = lua.luaL_checknumber(state, i + 1);
        if (count >= 13 && count < 20)
            for (int i = count; i < 20; ++i) lua.luaL_checknumber(state, i + 1); // all eight are required
        ScriptPluginInstance& run = ScriptSupport::running();
        Effect::EffectContext& context = run.getRenderVideoTarget();
        run.getObjectVariables();
        Media::ResourceBuffer* image = run.objectImage.get();
        if (!hasPixels(image)) return 0;
        auto quad = std::make_shared<Media::VertexListQuadPosUv>();
        constexpr std::array<std::array<float, 2>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        for (std::size_t k = 0; k < 4; ++k) {
            Media::XYZ_UV v{};
            v.x = static_cast<float>(n[3 * k]);
            v.y = static_cast<float>(n[3 * k + 1]);
            v.z = static_cast<float>(n[3 * k + 2]);
            v.u = corners[k][0];
            v.v = corners[k][1];
            if (count >= 13) {
                v.u = std::clamp(static_cast<float>(n[12 + 2 * k]) / static_cast<float>(image->width), 0.0f, 1.0f);
                v.v = std::clamp(static_cast<float>(n[13 + 2 * k]) / static_cast<float>(image->height), 0.0f, 1.0f);
            }
            v.alpha = 1;
            quad->vertices.push_back(v);
        }
        const double alpha = count > 20 ? n[20] : 1.0;
        drawObject(run, context, image, {0, 0, 0, 1, alpha, 0, 0, 0}, std::move(quad));
        return 0;
    }

    const double alpha = count >= 2 ? lua.luaL_checknumber(state, 2) : 1.0;
    ScriptPluginInstance& run = ScriptSupport::running();
    Effect::EffectContext& context = run.getRenderVideoTarget();
    run.getObjectVariables();
    const std::size_t quads = lua.lua_objlen(state, 1);
    lua.lua_pushnumber(state, 1);
    lua.lua_gettable(state, 1);
    if (lua.lua_type(state, -1) != Lua::typeTable) throw std::runtime_error("argument not table");
    const std::size_t length = lua.lua_objlen(state, -1);
    lua.lua_settop(state, -2);
    if (length != 20 && length != 28 && length != 32 && length != 40)
        throw std::runtime_error("invalid number of argument");
    const bool textured = length == 20 || length == 32;
    Media::ResourceBuffer* image = run.objectImage.get();
    if (textured && !hasPixels(image)) return 0;
    std::vector<std::vector<float>> all;
    all.reserve(quads);
    for (std::size_t i = 1; i <= quads; ++i) {
        lua.lua_pushnumber(state, static_cast<double>(i));
        lua.lua_gettable(state, 1);
        if (lua.lua_type(state, -1) != Lua::typeTable) throw std::runtime_error("invalid number of argument");
        all.push_back(quadNumbers(lua, state));
        lua.lua_settop(state, -2);
        if (all.back().size() != length) throw std::runtime_error("invalid number of argument");
    }
    // Quad numbers: 4 positions, then 4 texture coordinates in pixels or 4 colours, then for the
    // two kinds with normals 4 normals.
    const auto position = [](const std::vector<float>& q, std::size_t k, auto& v) {
        v.x = q[3 * k];
        v.y = q[3 * k + 1];
        v.z = q[3 * k + 2];
    };
    const auto uv = [&](const std::vector<float>& q, std::size_t k, auto& v) {
        v.u = q[12 + 2 * k] / static_cast<float>(image->width);
        v.v = q[13 + 2 * k] / static_cast<float>(image->height);
        v.alpha = 1;
    };
    const auto colour = [](const std::vector<float>& q, std::size_t k, auto& v) {
        v.r = q[12 + 4 * k];
        v.g = q[13 + 4 * k];
        v.b = q[14 + 4 * k];
        v.a = q[15 + 4 * k];
    };
    const auto normal = [](const std::vector<float>& q, std::size_t from, std::size_t k, auto& v) {
        v.nx = q[from + 3 * k];
        v.ny = q[from + 3 * k + 1];
        v.nz = q[from + 3 * k + 2];
    };
    const auto build = [&](auto list, auto fill) {
        list->vertices.reserve(4 * quads);
        for (const auto& q : all)
            for (std::size_t k = 0; k < 4; ++k) {
                typename std::remove_reference_t<decltype(list->vertices)>::value_type v{};
                position(q, k, v);
                fill(q, k, v);
                list->vertices.push_back(v);
            }
        return std::shared_ptr<Media::VertexList>(std::move(list));
    };
    std::shared_ptr<Media::VertexList> list;
    switch (length) {
    case 20: list = build(std::make_shared<Media::VertexListQuadPosUv>(), uv); break;
    case 28: list = build(std::make_shared<Media::VertexListQuadPosColor>(), colour); break;
    case 32:
        list = build(std::make_shared<Media::VertexListQuadPosUvNorm>(), [&](const auto& q, std::size_t k, auto& v) {
            uv(q, k, v);
            normal(q, 20, k, v);
        });
        break;
    default:
        list = build(std::make_shared<Media::VertexListQuadPosColorNorm>(), [&](const auto& q, std::size_t k, auto& v) {
            colour(q, k, v);
            normal(q, 28, k, v);
        });
        break;
    }
    drawObject(run, context, textured ? image : nullptr, {0, 0, 0, 1, alpha, 0, 0, 0}, std::move(list));
    return 0;
}

} // namespace ScriptFunctions

} // namespace Plugin
