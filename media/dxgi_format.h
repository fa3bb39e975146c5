#pragma once
// DXGI format numbers identify pixel formats in settings, CPU images, messages and across the
// plug-in boundary, so they keep their numbers; each maps to the GL texture that stands for it.
#include <epoxy/gl.h>

#include <cstdint>

namespace Media {

enum class DxgiFormat : std::uint32_t {
    Unknown = 0,
    R32G32B32A32Float = 2,
    R32G32B32A32Uint = 3,
    R32G32B32A32Sint = 4,
    R32G32B32Float = 6,
    R32G32B32Uint = 7,
    R32G32B32Sint = 8,
    R16G16B16A16Float = 10,
    R16G16B16A16Unorm = 11,
    R16G16B16A16Snorm = 13,
    R32G32Float = 16,
    R32G32Uint = 17,
    R32G32Sint = 18,
    R8G8B8A8Unorm = 28,
    R32Float = 41,
    R32Uint = 42,
    R32Sint = 43,
    A8Unorm = 65,
    G8R8G8B8Unorm = 69, // the GPU form of YUY2: RGBA8 of half the width (Y0, U, Y1, V)
    B8G8R8A8Unorm = 87,
    B8G8R8X8Unorm = 88,
    Yuy2 = 107, // CPU only
};

inline std::uint32_t toNumber(DxgiFormat format) { return static_cast<std::uint32_t>(format); }

// How a format lives on the GPU. CPU bytes of 87/88 are swizzled on upload and read-back, 65 keeps
// one byte per pixel on the CPU and the alpha channel of RGBA8 on the GPU.
struct GlFormat {
    DxgiFormat format = DxgiFormat::Unknown;
    const char* dxgiName = "";
    const char* glName = "";          // the GL internal format's name, for logs
    GLenum internalFormat = 0;        // 0: no GPU texture of this format
    GLenum transferFormat = 0;        // pixel transfer of the CPU bytes
    GLenum transferType = 0;
    unsigned cpuBytesPerPixel = 0;    // 0: not a CPU image format
    unsigned widthDivisor = 1;        // texels per CPU pixel pair for 69
    unsigned storageFormat = 0;       // SPIR-V image format when bound as a storage image
    unsigned scalarChannel = 0;       // the channel that holds a one-component value (3 for masks)
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// The table entry, or nullptr for a number outside it.
const GlFormat* findGlFormat(std::uint32_t number);
const GlFormat* findGlFormat(DxgiFormat format);

} // namespace Media
