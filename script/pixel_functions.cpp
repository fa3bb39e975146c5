/*
 * Lets a script read and write single pixels of its object image or of the frame. pixeloption
 * stores the choices the other calls work by on the running instance: pixel type, get and put
 * targets, and blend. getpixel resolves the get target, reads it back to the CPU and picks the
 * pixel from that copy, so repeated reads of an unchanged image cost one readback. putpixel and
 * copypixel pack their arguments into a constant block and run a compute shader on the put target.
 * A target without pixels makes a call return no values rather than fail.
 */
#include "script/pixel_functions.h"

#include "foundation/exception.h"
#include "media/builtin_shader_set.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "script/script_images.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Plugin {

namespace {

using ScriptImages::current;

// The instance keeps these values as plain ints in pixelGetTarget and pixelPutTarget.
enum Target { ObjectImage = 0, FrameBuffer = 1 };

// An exact, case-sensitive match: callers take any other text as the object image, without an
// error.
bool isFrameName(const char* name, std::size_t size) {
    const std::string_view text(name, size);
    return text == "framebuffer" || text == "frm";
}

// The image of a pixel target, or null when it has no pixels (the frame needs a render).
struct TargetImage {
    // At most one of the two is set, and neither is owned here. Both null means there is nothing
    // to read or draw on.
    Media::ResourceBuffer* object = nullptr;
    Media::RenderBuffer* frame = nullptr;

    explicit operator bool() const { return object || frame; }
    // Call only on a target that tests true: with both pointers null this would dereference the
    // null frame.
    Media::TextureImage& image() const {
        return object ? static_cast<Media::TextureImage&>(*object) : static_cast<Media::TextureImage&>(*frame);
    }
    // The branch picks the overload for the image's own type. dispatchPixel calls this with the
    // device lock held.
    void bind(Media::Direct3DService& service, unsigned slot) const {
        if (object)
            service.setComputeUnorderedAccessView(slot, *object);
        else
            service.setComputeUnorderedAccessView(slot, *frame);
    }
};

TargetImage targetImage(ScriptPluginInstance& instance, int target) {
    if (target == FrameBuffer) return {nullptr, ScriptImages::frameBuffer(instance)};
    return {ScriptImages::objectImage(instance), nullptr};
}

// Answers the count of pushed values, so the caller can return it to Lua directly: width and
// height, or nothing without a target.
int pushSize(lua_State* state, const Lua::Api& lua, const TargetImage& target) {
    if (!target) return 0;
    lua.lua_pushinteger(state, static_cast<Lua::Integer>(target.image().width));
    lua.lua_pushinteger(state, static_cast<Lua::Integer>(target.image().height));
    return 2;
}

// The CPU copy of the pixel get target, made when there is none from this image at its size.
const Media::ImageBuffer* pixelCopy(ScriptPluginInstance& instance) {
    const TargetImage target = targetImage(instance, instance.pixelGetTarget);
    if (!target) return nullptr;
    const Media::TextureImage& image = target.image();
    const auto& copy = instance.pixelCopy;
    // The copy is keyed by generation and size, not by which image it came from, so pixeloption
    // drops it when the get target is set.
    if (copy && instance.pixelCopySource == image.generation() && copy->width == image.width &&
        copy->height == image.height)
        return copy.get();
    instance.dropPixelCopy();
    auto lock = Media::Direct3DService::get().lock();
    std::shared_ptr<Media::ImageBuffer> made;
    if (target.frame) {
        // getpixel reads four bytes per pixel as B, G, R, A, so both branches must produce this
        // format.
        made = target.frame->createImageBuffer(Media::DxgiFormat::B8G8R8A8Unorm, true);
    } else {
        // Drawn through the un-premultiplying shader into a frame of its own, then read back.
        Media::RenderBuffer straight;
        straight.format = Media::DxgiFormat::B8G8R8A8Unorm;
        straight.samples = 1;
        straight.createTextureToOverwrite(target.object->width, target.object->height);
        ScriptImages::shaders()
            .image(Shader::StraightAlpha)
            .drawView(straight, target.object->createShaderResourceView(), nullptr);
        made = straight.readImageBuffer();
    }
    instance.pixelCopy = std::move(made);
    // Stored only after the readback has succeeded, since the next call trusts the copy when this
    // number matches the image's.
    instance.pixelCopySource = image.generation();
    return instance.pixelCopy.get();
}

// Runs a pixel shader with its 32-byte block on the put target (and the source at slot 1),
// leaving no slot bound.
template <typename Block>
void dispatchPixel(std::size_t shader, const Block& block, const TargetImage& destination, const TargetImage* source) {
    // Both constant structs fill exactly 32 bytes, padding included. Direct3D 11 wants constant
    // buffers in multiples of 16, so a new field has to take the place of padding.
    static_assert(sizeof(Block) == 32);
    Media::Direct3DService& service = Media::Direct3DService::get();
    auto lock = service.lock();
    Media::ConstantBufferCommon constants;
    constants.create(&block, sizeof block);
    constants.bind(0);
    destination.bind(service, 0);
    // Binding the source or getting the shader may throw. The slots are cleared on that path too,
    // or the images would stay bound for writing and get in the way of later draws that sample
    // them.
    try {
        if (source) source->bind(service, 1);
        ScriptImages::shaders().compute(shader).dispatch(1, 1, 1);
    } catch (...) {
        service.clearComputeUnorderedAccessView(0);
        if (source) service.clearComputeUnorderedAccessView(1);
        throw;
    }
    service.clearComputeUnorderedAccessView(0);
    if (source) service.clearComputeUnorderedAccessView(1);
}

} // namespace

namespace PixelValues {

// The result selects the value layout in getpixel and putpixel, where 0 means a packed colour with
// a separate alpha.
int typeOf(const char* name, std::size_t size) {
    const std::string_view text(name, size);
    if (text == "rgb") return 1;
    if (text == "yc") return 2;
    return 0;
}

// Cb and Cr are signed and centred on 0. White gives 4096, 0, 0, while pure red gives Y 1225
// (0.299 * 4096), Cb -692 and Cr 2048.
std::array<std::int64_t, 4> toYc(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, std::uint8_t a8) {
    constexpr float scale = 16.062746f; // 4096 / 255
    const float r = r8 * scale, g = g8 * scale, b = b8 * scale, a = a8 * scale;
    return {std::lroundf(0.299f * r + 0.587f * g + 0.114f * b), std::lroundf(-0.169f * r - 0.331f * g + 0.5f * b),
            std::lroundf(0.5f * r - 0.419f * g - 0.081f * b), std::lroundf(a)};
}

// Colours are rounded to whole 8-bit steps before the division by 255. Pure red from toYc (1225,
// -692, 2048) comes back as 255, 0, 2, so a round trip is close but not exact.
std::array<float, 4> fromYc(std::int64_t y, std::int64_t cb, std::int64_t cr, std::int64_t a) {
    constexpr double k = 255.0 / 4096.0;
    const double Y = static_cast<double>(y), Cb = static_cast<double>(cb), Cr = static_cast<double>(cr);
    // 1.722 for blue, as scripts have always been given it (not the 1.772 of the standard).
    const long r = std::lround((Y + 1.402 * Cr) * k);
    const long g = std::lround((Y - 0.344 * Cb - 0.714 * Cr) * k);
    const long b = std::lround((Y + 1.722 * Cb) * k);
    const long alpha = std::lroundf(static_cast<float>(a) * 0.06225586f);
    return {r / 255.0f, g / 255.0f, b / 255.0f, alpha / 255.0f};
}

} // namespace PixelValues

namespace ScriptFunctions {

// Arguments are read first: the runtime's argument error leaves this frame without unwinding it.

int pixeloption(lua_State* state) {
    const Lua::Api& lua = currentApi();
    std::size_t nameSize = 0;
    const char* name = lua.luaL_checklstring(state, 1, &nameSize);
    const std::string_view option(name, nameSize);
    const bool hasValue = lua.lua_gettop(state) >= 2;
    if (option == "blend") {
        // Without a second argument the blend goes back to -1. The number is not checked here and
        // reaches the shader block as it is.
        const int blend = hasValue ? static_cast<int>(lua.luaL_checkinteger(state, 2)) : -1;
        current().pixelBlend = blend;
        return 0;
    }
    // Tested before the value is read, so an unknown option reports this even when its value is
    // missing.
    if (option != "type" && option != "get" && option != "put") throw std::runtime_error("unsupported");
    std::size_t valueSize = 0;
    const char* value = lua.luaL_checklstring(state, 2, &valueSize);
    ScriptPluginInstance& instance = current();
    if (option == "type") {
        instance.pixelType = PixelValues::typeOf(value, valueSize);
    } else if (option == "get") {
        instance.pixelGetTarget = isFrameName(value, valueSize) ? FrameBuffer : ObjectImage;
        // Done even when the target stays the same, so naming it again makes the next getpixel
        // read the image afresh.
        instance.dropPixelCopy();
    } else {
        instance.pixelPutTarget = isFrameName(value, valueSize) ? FrameBuffer : ObjectImage;
    }
    return 0;
}

int getpixel(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    Lua::Integer x = 0, y = 0;
    // -1 marks that no type was given. The instance's pixelType then applies, while a third
    // argument overrides it for this call alone.
    int type = -1;
    if (count >= 1) x = lua.luaL_checkinteger(state, 1);
    if (count >= 2) y = lua.luaL_checkinteger(state, 2);
    if (count >= 3) {
        std::size_t size = 0;
        const char* name = lua.luaL_checklstring(state, 3, &size);
        type = PixelValues::typeOf(name, size);
    }
    ScriptPluginInstance& instance = current();
    // Without arguments the call asks for the size, which needs no readback.
    if (count == 0) return pushSize(state, lua, targetImage(instance, instance.pixelGetTarget));
    if (type < 0) type = instance.pixelType;
    const Media::ImageBuffer* copy = pixelCopy(instance);
    if (!copy) return 0;
    // Coordinates outside the image read its nearest edge pixel: at width 100, x = -5 reads column
    // 0 and x = 250 reads column 99.
    x = std::clamp<Lua::Integer>(x, 0, static_cast<Lua::Integer>(copy->width) - 1);
    y = std::clamp<Lua::Integer>(y, 0, static_cast<Lua::Integer>(copy->height) - 1);
    const std::uint8_t* pixel = copy->row(static_cast<std::uint32_t>(y)) + x * 4; // B, G, R, A
    const std::uint8_t b = pixel[0], g = pixel[1], r = pixel[2], a = pixel[3];
    switch (type) {
    case 1:
        for (std::uint8_t channel : {r, g, b, a}) lua.lua_pushinteger(state, channel);
        return 4;
    case 2:
        for (std::int64_t channel : PixelValues::toYc(r, g, b, a))
            lua.lua_pushinteger(state, static_cast<Lua::Integer>(channel));
        return 4;
    default:
        // Packed as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. Alpha follows as a fraction of 1,
        // unlike the integer alpha of the other two types.
        lua.lua_pushinteger(state, (Lua::Integer{r} << 16) | (Lua::Integer{g} << 8) | b);
        lua.lua_pushnumber(state, static_cast<float>(a) / 255.0f);
        return 2;
    }
}

int putpixel(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    if (count == 0) {
        ScriptPluginInstance& instance = current();
        return pushSize(state, lua, targetImage(instance, instance.pixelPutTarget));
    }
    // Read before the arguments because it decides their layout: x, y, colour, alpha for type 0,
    // else x, y and four integer channels.
    const int type = current().pixelType;
    const Lua::Integer x = lua.luaL_checkinteger(state, 1);
    const Lua::Integer y = lua.luaL_checkinteger(state, 2);
    std::array<float, 4> colour{}; // straight
    if (type == 0) {
        const Lua::Integer col = lua.luaL_checkinteger(state, 3);
        // The masks ignore bits above the low 24. Alpha is taken as given, without clamping.
        colour = {static_cast<float>((col >> 16) & 0xff) / 255.0f, static_cast<float>((col >> 8) & 0xff) / 255.0f,
                  static_cast<float>(col & 0xff) / 255.0f, static_cast<float>(lua.luaL_checknumber(state, 4))};
    } else {
        Lua::Integer channels[4];
        for (int k = 0; k < 4; ++k) channels[k] = lua.luaL_checkinteger(state, 3 + k);
        if (type == 1)
            for (int k = 0; k < 4; ++k) colour[k] = static_cast<float>(channels[k]) / 255.0f;
        else
            colour = PixelValues::fromYc(channels[0], channels[1], channels[2], channels[3]);
    }
    ScriptPluginInstance& instance = current();
    const TargetImage destination = targetImage(instance, instance.pixelPutTarget);
    if (!destination) return 0;
    const float alpha = colour[3];
    // The target holds premultiplied colour, so straight red at alpha 0.5 is written as 0.5, 0, 0,
    // 0.5. The position is not clamped here, unlike in getpixel.
    Shader::PutPixelConstants block{{colour[0] * alpha, colour[1] * alpha, colour[2] * alpha, alpha},
                                    {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)},
                                    instance.pixelBlend,
                                    0};
    dispatchPixel(Shader::PutPixel, block, destination, nullptr);
    return 0;
}

int copypixel(lua_State* state) {
    const Lua::Api& lua = currentApi();
    Lua::Integer at[4];
    for (int k = 0; k < 4; ++k) at[k] = lua.luaL_checkinteger(state, 1 + k);
    ScriptPluginInstance& instance = current();
    const TargetImage destination = targetImage(instance, instance.pixelPutTarget);
    if (!destination) return 0;
    Shader::CopyPixelConstants block{{static_cast<std::int32_t>(at[0]), static_cast<std::int32_t>(at[1])},
                                     {static_cast<std::int32_t>(at[2]), static_cast<std::int32_t>(at[3])},
                                     instance.pixelBlend,
                                     {}};
    // With one image as both ends, it is bound once at slot 0, because Direct3D 11 does not allow
    // the same resource in two unordered access slots.
    if (instance.pixelGetTarget == instance.pixelPutTarget) {
        dispatchPixel(Shader::CopyPixel, block, destination, nullptr);
        return 0;
    }
    // Here one end is the object image and the other the frame. Both need pixels, or nothing is
    // copied.
    const TargetImage source = targetImage(instance, instance.pixelGetTarget);
    if (!source) return 0;
    dispatchPixel(Shader::CopyPixelFrom, block, destination, &source);
    return 0;
}

} // namespace ScriptFunctions

} // namespace Plugin
