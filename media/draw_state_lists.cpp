#include "media/draw_state_lists.h"

#include "platform/gl/gl_calls.h"

#include <string>

namespace Shader {
namespace {

using Media::BlendState;
using Media::RasterizerState;
using Media::SamplerState;

// The factors as GL names them; the source is the pixel shader's output, SRC1 its second output
// and the blend factor the constant blend colour.
constexpr GLenum Zero = GL_ZERO, One = GL_ONE, SrcColor = GL_SRC_COLOR, SrcAlpha = GL_SRC_ALPHA,
                 InvSrcAlpha = GL_ONE_MINUS_SRC_ALPHA, DestAlpha = GL_DST_ALPHA, InvDestAlpha = GL_ONE_MINUS_DST_ALPHA,
                 Src1Alpha = GL_SRC1_ALPHA, InvSrc1Alpha = GL_ONE_MINUS_SRC1_ALPHA, Factor = GL_CONSTANT_COLOR,
                 InvFactor = GL_ONE_MINUS_CONSTANT_COLOR, Add = GL_FUNC_ADD, Max = GL_MAX;

struct BlendRow {
    bool enable;
    GLenum sourceColor, colorOperation, destinationColor;
    GLenum sourceAlpha, alphaOperation, destinationAlpha;
};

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
    GLenum cullFace;
};

constexpr RasterizerRow rasterizerRows[3] = {{false, GL_NONE}, {false, GL_BACK}, {true, GL_NONE}};

struct SamplerRow {
    GLenum filter;
    GLenum addressU;
    GLenum addressVW;
};

constexpr SamplerRow samplerRows[7] = {
    {GL_LINEAR, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},   {GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    {GL_LINEAR, GL_REPEAT, GL_REPEAT},                     {GL_LINEAR, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
    {GL_LINEAR, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER},   {GL_NEAREST, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
    {GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
};

} // namespace

SamplerStateList::SamplerStateList() {
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].setGenerator([row = samplerRows[i], i](std::unique_ptr<SamplerState>& slot) {
            auto sampler = std::make_unique<SamplerState>(row.filter, row.addressU);
            GLuint id = sampler->id();
            glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(row.addressVW));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(row.addressVW));
            const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
            // Images have one level: sampling stays on it.
            glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, 0.0f);
            glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, 0.0f);
            glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, 0.0f);
            Gl::checkError("glCreateSamplers", "Shader::SamplerStateList::{ctor}::sampler" + std::to_string(i));
            slot = std::move(sampler);
        });
    }
}

BlendStateList::BlendStateList() {
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].setGenerator([row = blendRows[i]](std::unique_ptr<BlendState>& slot) {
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
        entries[i].setGenerator([row = rasterizerRows[i]](std::unique_ptr<RasterizerState>& slot) {
            auto state = std::make_unique<RasterizerState>();
            state->wireframe = row.wireframe;
            state->cullFace = row.cullFace;
            slot = std::move(state);
        });
    }
}

} // namespace Shader
