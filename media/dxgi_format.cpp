/*
 * Maps DXGI format numbers to the OpenGL formats that stand for them. The table is built once, on
 * the first lookup, and findGlFormat scans it and returns a pointer into it, or null for a number
 * without a row, such as R32Uint (42). makeTable adjusts some rows by position after filling them,
 * so inserting or moving a row means correcting those indexes too.
 */
#include "media/internal/gl_format.h"

#include "platform/gl/spirv_module.h"

#include <array>

namespace Media {
namespace {

namespace Image = Gl::ImageFormat;

// Leaves swizzle, scalar channel and width divisor at their defaults. cpuBytes counts a pixel in
// CPU memory, which may differ from the texel: A8Unorm has 1 byte there but an RGBA8 texture.
GlFormat entry(DxgiFormat format, const char* dxgiName, const char* glName, GLenum internalFormat,
               GLenum transferFormat, GLenum transferType, unsigned cpuBytes, unsigned storage) {
    GlFormat result;
    result.format = format;
    result.dxgiName = dxgiName;
    result.glName = glName;
    result.internalFormat = internalFormat;
    result.transferFormat = transferFormat;
    result.transferType = transferType;
    result.cpuBytesPerPixel = cpuBytes;
    result.storageFormat = storage;
    return result;
}

std::array<GlFormat, 11> makeTable() {
    // The BGRA rows use an RGBA8 texture and leave the channel swap to the transfer format. Yuy2
    // has a row with no GL format at all, so finding a row does not prove that a texture can be
    // made.
    std::array<GlFormat, 11> table{
        entry(DxgiFormat::R16G16B16A16Float, "DXGI_FORMAT_R16G16B16A16_FLOAT", "GL_RGBA16F", GL_RGBA16F, GL_RGBA,
              GL_HALF_FLOAT, 8, Image::Rgba16f),
        entry(DxgiFormat::R16G16B16A16Unorm, "DXGI_FORMAT_R16G16B16A16_UNORM", "GL_RGBA16", GL_RGBA16, GL_RGBA,
              GL_UNSIGNED_SHORT, 8, Image::Rgba16),
        entry(DxgiFormat::R16G16B16A16Snorm, "DXGI_FORMAT_R16G16B16A16_SNORM", "GL_RGBA16_SNORM", GL_RGBA16_SNORM,
              GL_RGBA, GL_SHORT, 8, Image::Rgba16Snorm),
        entry(DxgiFormat::R8G8B8A8Unorm, "DXGI_FORMAT_R8G8B8A8_UNORM", "GL_RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
              4, Image::Rgba8),
        entry(DxgiFormat::R32Float, "DXGI_FORMAT_R32_FLOAT", "GL_R32F", GL_R32F, GL_RED, GL_FLOAT, 4, Image::R32f),
        entry(DxgiFormat::A8Unorm, "DXGI_FORMAT_A8_UNORM", "GL_RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1,
              Image::Rgba8),
        entry(DxgiFormat::G8R8G8B8Unorm, "DXGI_FORMAT_G8R8_G8B8_UNORM", "GL_RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
              2, Image::Rgba8),
        entry(DxgiFormat::B8G8R8A8Unorm, "DXGI_FORMAT_B8G8R8A8_UNORM", "GL_RGBA8", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE,
              4, Image::Rgba8),
        entry(DxgiFormat::B8G8R8X8Unorm, "DXGI_FORMAT_B8G8R8X8_UNORM", "GL_RGBA8", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE,
              4, Image::Rgba8),
        entry(DxgiFormat::Yuy2, "DXGI_FORMAT_YUY2", "", 0, 0, 0, 2, 0),
        // Work images that must hold a shader's colours exactly.
        entry(DxgiFormat::R32G32B32A32Float, "DXGI_FORMAT_R32G32B32A32_FLOAT", "GL_RGBA32F", GL_RGBA32F, GL_RGBA,
              GL_FLOAT, 16, Image::Rgba32f),
    };
    // A8Unorm: colour reads as zero, and the single value sits in channel 3, alpha.
    GlFormat& mask = table[5];
    mask.swizzle[0] = mask.swizzle[1] = mask.swizzle[2] = GL_ZERO;
    mask.scalarChannel = 3;
    // G8R8G8B8Unorm: one texel carries two pixels, so an image 1920 wide takes 960 texels of 2 · 2
    // bytes.
    table[6].widthDivisor = 2;
    // B8G8R8X8Unorm: the fourth byte is padding, so alpha reads as one whatever it holds.
    table[8].swizzle[3] = GL_ONE;
    return table;
}

const std::array<GlFormat, 11>& table() {
    static const std::array<GlFormat, 11> formats = makeTable();
    return formats;
}

} // namespace

// Takes a raw number so that values from outside the enum can be looked up without a cast; callers
// must handle null.
const GlFormat* findGlFormat(std::uint32_t number) {
    for (const GlFormat& format : table()) {
        if (toNumber(format.format) == number) {
            return &format;
        }
    }
    return nullptr;
}

const GlFormat* findGlFormat(DxgiFormat format) { return findGlFormat(toNumber(format)); }

} // namespace Media
