#pragma once
// DXGI format numbers identify pixel formats in settings, CPU images, messages and across the
// plug-in boundary, so they keep their numbers; each maps to the GPU texture that stands for it
// (media/internal/gl_format.h).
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

} // namespace Media
