/*
 * Copies and clears whole images that scripts name by text. The Lua entry points read their
 * arguments, and copybuffer also turns short names into full ones before calling copyBuffer. That
 * function takes the Direct3D lock and picks a helper by the source name; the helper then checks
 * the destination and draws, clones or loads the image. A result of false means there was nothing
 * to copy, while a pair of names that cannot be combined throws. Only after a successful copy are
 * the object variables, the pixel copy and the draw target brought up to date.
 */
#include "script/buffer_functions.h"

#include "effect/image_services.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "render/resource_cache.h"
#include "script/script_images.h"
#include "script/script_instance.h"

#include <stdexcept>

namespace Plugin {

namespace {

constexpr std::string_view objectName = "object";
constexpr std::string_view frameName = "framebuffer";
constexpr std::string_view tempName = "tempbuffer";
constexpr std::string_view imagePrefix = "image:";

// The temporary buffer lives in the same cache as the "cache:" images, under its own full name, so
// one test covers both.
bool isCacheName(std::string_view name) { return name == tempName || name.starts_with("cache:"); }

[[noreturn]] void invalidCopy(const std::string& source, const std::string& destination) {
    throw std::runtime_error("invalid buffer type. src=" + source + " dst=" + destination);
}

Media::PixelShader& copyShader() { return ScriptImages::shaders().image(Shader::Copy); }

// The image drawn into the frame, which must have its size.
void drawIntoFrame(ScriptPluginInstance& instance, Media::ResourceBuffer& image, const std::string& source,
                   const std::string& destination) {
    Media::RenderBuffer* frame = ScriptImages::frameBuffer(instance);
    // Nothing is scaled here: a 100x100 image against a 1920x1080 frame throws, and a missing
    // frame gives the same error.
    if (!frame || frame->width != image.width || frame->height != image.height)
        throw std::runtime_error("different buffer size. src=" + source + " dst=" + destination);
    copyShader().drawRenderBufferSource(*frame, image);
}

// The image drawn into the cache image of that name, got or made at its size.
void drawIntoCache(ScriptPluginInstance& instance, Media::ResourceBuffer& image, const std::string& destination) {
    // The source may be the cache image of this very name and size; then the cache can hand back
    // the source itself, and drawing would read and write one texture.
    auto target = ScriptImages::cache(instance).getOrCreate(destination, image.width, image.height);
    if (target.get() == &image) return; // copied onto itself
    copyShader().draw(*target, image, nullptr);
}

bool copyFromFrame(ScriptPluginInstance& instance, const std::string& destination, const std::string& source) {
    Media::RenderBuffer* frame = ScriptImages::frameBuffer(instance);
    if (destination == objectName) {
        if (!frame) return false;
        instance.objectImage = frame->createResourceBuffer(true);
        return true;
    }
    // The name is checked before the frame, so a bad destination is reported even when there is no
    // frame.
    if (!isCacheName(destination)) invalidCopy(source, destination);
    if (!frame) return false;
    auto target = ScriptImages::cache(instance).getOrCreate(destination, frame->width, frame->height);
    if (frame->samples > 1) {
        // Shaders read single texels: a multisampled frame is resolved first.
        auto resolved = frame->createResourceBuffer(true);
        copyShader().draw(*target, *resolved, nullptr);
    } else {
        copyShader().drawFromRenderBuffer(*target, *frame);
    }
    return true;
}

bool copyFromObject(ScriptPluginInstance& instance, const std::string& destination, const std::string& source) {
    Media::ResourceBuffer* image = ScriptImages::objectImage(instance);
    // Unlike the copy from the frame, a missing object image answers false before the destination
    // name is looked at.
    if (!image) return false;
    if (isCacheName(destination))
        drawIntoCache(instance, *image, destination);
    else if (destination == frameName)
        drawIntoFrame(instance, *image, source, destination);
    else
        invalidCopy(source, destination);
    return true;
}

bool copyFromCache(ScriptPluginInstance& instance, const std::string& destination, const std::string& source) {
    // Held here: storing the destination may evict the source from the cache.
    std::shared_ptr<Media::ResourceBuffer> image = ScriptImages::cache(instance).find(source);
    // An entry that is in the cache but has no texture counts as a source that does not exist.
    if (!image || !image->hasTexture()) return false;
    if (destination == objectName)
        instance.objectImage = image->clone();
    else if (destination == frameName)
        drawIntoFrame(instance, *image, source, destination);
    else if (isCacheName(destination))
        drawIntoCache(instance, *image, destination);
    else
        invalidCopy(source, destination);
    return true;
}

bool copyFromFile(ScriptPluginInstance& instance, const std::string& destination, const std::string& source) {
    Effect::EffectContext& context = instance.getRenderVideoTarget();
    // The path is what follows the prefix: "image:a.png" gives "a.png" to resolve.
    const std::string path = resolveScriptPath(instance, std::string_view(source).substr(imagePrefix.size()));
    if (path.empty() || !context.facts.images) return false;
    std::shared_ptr<Media::ImageBuffer> picture = context.facts.images->getImage(path);
    if (!picture || picture->width == 0 || picture->height == 0) return false;
    // The frame is no destination for a file, so "framebuffer" throws here too. The check comes
    // after loading: a picture that cannot be had answers false whatever the destination is.
    if (destination != objectName && !isCacheName(destination)) invalidCopy(source, destination);
    if (destination == objectName) {
        instance.objectImage = std::make_unique<Media::ResourceBuffer>(*picture);
    } else {
        auto image = std::make_shared<Media::ResourceBuffer>(*picture);
        // The last argument is the number of pixels, 1920 x 1080 giving 2073600. The width is
        // widened to 64 bits first so that the product is not formed in a narrower type.
        ScriptImages::cache(instance).insert(destination, image, std::int64_t{picture->width} * picture->height);
    }
    return true;
}

} // namespace

namespace BufferNames {

std::string normaliseSource(std::string_view name) {
    // As a destination "frm" stays as it is, matches no known name, and makes copyBuffer throw
    // once a source is found.
    if (name == "frm") return std::string(frameName);
    return normaliseDestination(name);
}

std::string normaliseDestination(std::string_view name) {
    if (name == "tmp") return std::string(tempName);
    if (name == "obj") return std::string(objectName);
    // Unknown names pass through unchanged; it is copyBuffer that rejects them.
    return std::string(name);
}

} // namespace BufferNames

bool copyBuffer(ScriptPluginInstance& instance, const std::string& destination, const std::string& source) {
    instance.getRenderVideoTarget();
    // Held until the function returns, so the copy and the updates that follow it run under one
    // lock.
    auto lock = Media::Direct3DService::get().lock();
    bool copied = false;
    if (source == frameName)
        copied = copyFromFrame(instance, destination, source);
    else if (source == objectName)
        copied = copyFromObject(instance, destination, source);
    else if (isCacheName(source))
        copied = copyFromCache(instance, destination, source);
    else if (source.starts_with(imagePrefix))
        copied = copyFromFile(instance, destination, source);
    else
        invalidCopy(source, destination);
    if (!copied) return false;
    if (destination == objectName) {
        instance.setObjectVariables(); // obj.w and obj.h follow the new image
        instance.dropPixelCopy();
    }
    // A draw target follows the temporary buffer when that was made again.
    if (destination == tempName && instance.drawTarget)
        instance.drawTarget = ScriptImages::cache(instance).find(std::string(tempName));
    return true;
}

void clearBuffer(ScriptPluginInstance& instance, std::string_view target, const float rgba[4]) {
    if (target == objectName) {
        if (Media::ResourceBuffer* image = ScriptImages::objectImage(instance)) image->clearRenderTarget(rgba);
    } else if (isCacheName(target)) {
        // Looked up with find, not getOrCreate, so clearing a name that is not in the cache makes
        // no image.
        auto image = ScriptImages::cache(instance).find(std::string(target));
        if (image) image->clearRenderTarget(rgba);
    } else if (target == frameName) {
        if (Media::RenderBuffer* frame = ScriptImages::frameBuffer(instance)) frame->clear(rgba);
    } else {
        throw std::runtime_error("invalid buffer type. target=" + std::string(target));
    }
}

namespace ScriptFunctions {

// Arguments are read first: the runtime's argument error leaves this frame without unwinding it.

int copybuffer(lua_State* state) {
    const Lua::Api& lua = currentApi();
    std::size_t destinationSize = 0, sourceSize = 0;
    const char* destination = lua.luaL_checklstring(state, 1, &destinationSize);
    const char* source = lua.luaL_checklstring(state, 2, &sourceSize);
    const bool copied =
        copyBuffer(ScriptImages::current(), BufferNames::normaliseDestination({destination, destinationSize}),
                   BufferNames::normaliseSource({source, sourceSize}));
    lua.lua_pushboolean(state, copied ? 1 : 0);
    return 1;
}

int clearbuffer(lua_State* state) {
    const Lua::Api& lua = currentApi();
    std::size_t size = 0;
    const char* target = lua.luaL_checklstring(state, 1, &size);
    // Without a colour argument the image becomes fully transparent black; with one it becomes
    // opaque.
    float rgba[4] = {0, 0, 0, 0};
    // The count includes an explicit nil, so passing nil as the colour is an argument error and
    // not the same as leaving it out.
    if (lua.lua_gettop(state) >= 2) {
        const Lua::Integer col = lua.luaL_checkinteger(state, 2);
        // The colour is 0xRRGGBB and bits above the low 24 are ignored: 0xff8000 gives red 1,
        // green 128/255 (about 0.502) and blue 0.
        rgba[0] = static_cast<float>((col >> 16) & 0xff) / 255.0f;
        rgba[1] = static_cast<float>((col >> 8) & 0xff) / 255.0f;
        rgba[2] = static_cast<float>(col & 0xff) / 255.0f;
        rgba[3] = 1.0f;
    }
    clearBuffer(ScriptImages::current(), {target, size}, rgba);
    return 0;
}

} // namespace ScriptFunctions

} // namespace Plugin
