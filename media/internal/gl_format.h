#pragma once
// Internal to media: the GL texture that stands for each DXGI format.
#include "media/dxgi_format.h"

#include <epoxy/gl.h>

namespace Media {

// How a format lives on the GPU. CPU bytes of 87/88 are swizzled on upload and read-back, 65 keeps
// one byte per pixel on the CPU and the alpha channel of RGBA8 on the GPU.
struct GlFormat {
    DxgiFormat format = DxgiFormat::Unknown;
    const char* dxgiName = "";
    const char* glName = ""; // the GL internal format's name, for logs
    GLenum internalFormat = 0; // 0: no GPU texture of this format
    GLenum transferFormat = 0; // pixel transfer of the CPU bytes
    GLenum transferType = 0;
    unsigned cpuBytesPerPixel = 0; // 0: not a CPU image format
    unsigned widthDivisor = 1; // texels per CPU pixel pair for 69
    unsigned storageFormat = 0; // SPIR-V image format when bound as a storage image
    unsigned scalarChannel = 0; // the channel that holds a one-component value (3 for masks)
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// The table entry, or nullptr for a number outside it.
const GlFormat* findGlFormat(std::uint32_t number);
const GlFormat* findGlFormat(DxgiFormat format);

} // namespace Media
