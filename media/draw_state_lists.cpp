/*
 * Keeps the settings of the shared blend, rasterizer and sampler states in constant tables and
 * turns each row into a generator. A list's constructor copies row i into the generator of entry i
 * and builds no state; the generator makes the object and moves it into the entry's slot once the
 * resource is asked for. Callers name states by index, so the order of the rows is part of the
 * interface: moving a row changes what existing draws get, and a new one also needs the count in
 * the header raised.
 */
#include "media/draw_state_lists.h"

#include "platform/gl/gl_calls.h"

#include <string>

namespace Shader {
namespace {

using Media::AddressMode;
using Media::Blend;
using Media::BlendOp;
using Media::BlendState;
using Media::CullMode;
using Media::Filter;
using Media::RasterizerState;
using Media::SamplerState;

// A row reads as two equations, source times its factor, the operation, destination times its
// factor: first for colour, then for alpha.
struct BlendRow {
    bool enable;
    Blend sourceColor;
    BlendOp colorOperation;
    Blend destinationColor;
    Blend sourceAlpha;
    BlendOp alphaOperation;
    Blend destinationAlpha;
};

constexpr Blend Zero = Blend::Zero, One = Blend::One, SrcColor = Blend::SrcColor, SrcAlpha = Blend::SrcAlpha,
                InvSrcAlpha = Blend::InvSrcAlpha, DestAlpha = Blend::DestAlpha, InvDestAlpha = Blend::InvDestAlpha,
                Src1Alpha = Blend::Src1Alpha, InvSrc1Alpha = Blend::InvSrc1Alpha, Factor = Blend::BlendFactor,
                InvFactor = Blend::InvBlendFactor;
constexpr BlendOp Add = BlendOp::Add, Max = BlendOp::Max;

// Row 2 takes straight alpha: colour 0.8 with alpha 0.5 over an opaque 0.4 gives 0.8 · 0.5 + 0.4 ·
// 0.5 = 0.6, and alpha 0.5 + 1 · 0.5 = 1. Row 0 expects the colour already multiplied. Row 3 has
// blending off, so its factors have no effect, nor do those of row 15, since a maximum ignores
// them. A row left out would compile and become zeros at the end.
constexpr BlendRow blendRows[21] = {
    {true, One, Add, InvSrcAlpha, One, Add, InvSrcAlpha},
    {true, InvDestAlpha, Add, One, InvDestAlpha, Add, One},
    {true, SrcAlpha, Add, InvSrcAlpha, One, Add, InvSrcAlpha},
    {false, Zero, Add, Zero, Zero, Add, Zero},
    {true, InvSrc1Alpha, Add, Src1Alpha, InvSrc1Alpha, Add, Src1Alpha},
    {true, Src1Alpha, Add, InvSrc1Alpha, Src1Alpha, Add, InvSrc1Alpha},
    {true, InvSrc1Alpha, Add, Zero, InvSrc1Alpha, Add, Zero},
    {true, Zero, Add, SrcAlpha, Zero, Add, SrcAlpha},
    {true, Zero, Add, InvSrcAlpha, Zero, Add, InvSrcAlpha},
    {true, Zero, Add, SrcAlpha, One, Add, Zero},
    {true, Zero, Add, SrcColor, Zero, Add, One},
    {true, One, Add, One, One, Add, InvSrcAlpha},
    {true, One, Add, One, InvDestAlpha, Add, One},
    {true, Factor, Add, One, Factor, Add, InvSrcAlpha},
    {true, DestAlpha, Add, Zero, DestAlpha, Add, Zero},
    {true, One, Max, One, One, Max, One},
    {true, Zero, Add, SrcAlpha, Zero, Add, One},
    {true, One, Add, One, One, Add, One},
    {true, DestAlpha, Add, One, Zero, Add, One},
    {true, Factor, Add, InvFactor, Factor, Add, InvFactor},
    {true, InvFactor, Add, Factor, InvFactor, Add, Factor},
};

struct RasterizerRow {
    bool wireframe;
    CullMode cullFace;
};

constexpr RasterizerRow rasterizerRows[3] = {{false, CullMode::None}, {false, CullMode::Back}, {true, CullMode::None}};

struct SamplerRow {
    Filter filter;
    AddressMode addressU;
    // V and W share one mode; row 4 is the one row where it differs from U.
    AddressMode addressVW;
};

constexpr AddressMode Wrap = AddressMode::Wrap, Mirror = AddressMode::Mirror, Clamp = AddressMode::Clamp,
                      Border = AddressMode::Border;

constexpr SamplerRow samplerRows[7] = {
    {Filter::Linear, Border, Border}, {Filter::Linear, Clamp, Clamp},   {Filter::Linear, Wrap, Wrap},
    {Filter::Linear, Mirror, Mirror}, {Filter::Linear, Mirror, Border}, {Filter::Point, Border, Border},
    {Filter::Point, Clamp, Clamp},
};

} // namespace

SamplerStateList::SamplerStateList() {
    for (std::size_t i = 0; i < count; ++i) {
        // The row is captured by value; the index is needed just for the name in the error check.
        entries_[i].setGenerator([row = samplerRows[i], i](std::unique_ptr<SamplerState>& slot) {
            auto sampler = std::make_unique<SamplerState>(row.filter, row.addressU, row.addressVW);
            // Checked before the sampler is stored: if this throws, the slot stays as it was and
            // the unique_ptr frees the sampler.
            Gl::checkError("glCreateSamplers", "Shader::SamplerStateList::{ctor}::sampler" + std::to_string(i));
            slot = std::move(sampler);
        });
    }
}

BlendStateList::BlendStateList() {
    for (std::size_t i = 0; i < count; ++i) {
        // Copies plain settings and makes no GL call. The blend factor's value is not part of a
        // row, so rows 13, 19 and 20 give just the equation that uses it.
        entries_[i].setGenerator([row = blendRows[i]](std::unique_ptr<BlendState>& slot) {
            auto state = std::make_unique<BlendState>();
            state->enable = row.enable;
            state->sourceColor = row.sourceColor;
            state->colorOperation = row.colorOperation;
            state->destinationColor = row.destinationColor;
            state->sourceAlpha = row.sourceAlpha;
            state->alphaOperation = row.alphaOperation;
            state->destinationAlpha = row.destinationAlpha;
            slot = std::move(state);
        });
    }
}

RasterizerStateList::RasterizerStateList() {
    for (std::size_t i = 0; i < count; ++i) {
        entries_[i].setGenerator([row = rasterizerRows[i]](std::unique_ptr<RasterizerState>& slot) {
            auto state = std::make_unique<RasterizerState>();
            state->wireframe = row.wireframe;
            state->cullFace = row.cullFace;
            slot = std::move(state);
        });
    }
}

} // namespace Shader
