#pragma once
// Immutable blend, rasterizer and sampler records, described in the GPU's own terms and applied
// by the GPU service. The shared lists of them belong to the built-in draw states; the bind cache
// compares these objects by identity.
#include "platform/gl/gl_object.h"

#include <array>
#include <cstdint>

namespace Media {

struct GlAccess;

// Blend factors. The source is the pixel shader's output, Src1 its second output and the blend
// factor the four floats that a draw passes (ones when it passes none).
enum class Blend : std::uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    Src1Color,
    InvSrc1Color,
    Src1Alpha,
    InvSrc1Alpha,
    BlendFactor,
    InvBlendFactor,
};

enum class BlendOp : std::uint8_t { Add, Subtract, RevSubtract, Min, Max };

struct BlendState {
    bool enable = false;
    Blend sourceColor = Blend::One, destinationColor = Blend::Zero;
    BlendOp colorOperation = BlendOp::Add;
    Blend sourceAlpha = Blend::One, destinationAlpha = Blend::Zero;
    BlendOp alphaOperation = BlendOp::Add;
    std::array<bool, 4> writeMask{true, true, true, true};

    // Sets the GPU's blend state; the blend factor is the service's (see setBlendState).
    void apply() const;
};

enum class CullMode : std::uint8_t { None, Front, Back }; // front faces wind clockwise

struct RasterizerState {
    CullMode cullFace = CullMode::None;
    bool wireframe = false;
    bool scissor = false;
    void apply() const;
};

enum class Filter : std::uint8_t { Point, Linear };
enum class AddressMode : std::uint8_t { Wrap, Mirror, Clamp, Border };

// Border colour (0, 0, 0, 0); sampling stays on the first level, as images have one.
class SamplerState {
public:
    SamplerState(Filter filter, AddressMode addressU, AddressMode addressVW);
    SamplerState(Filter filter, AddressMode address) : SamplerState(filter, address, address) {}

private:
    Gl::Sampler sampler_;
    friend struct GlAccess;
};

} // namespace Media
