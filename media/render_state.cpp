/*
 * Turns the renderer's blend, rasterizer and sampler descriptions into OpenGL state. Small lookup
 * functions map each enum value to its GL constant, and the two `apply()` methods send the results
 * to the current context, where they stay until something sets them again. A sampler instead
 * becomes a GL object, made and filled once in its constructor. All of it needs a current GL
 * context on the calling thread.
 */
#include "media/render_state.h"

#include <epoxy/gl.h>

namespace Media {
namespace {

GLenum glBlend(Blend factor) {
    switch (factor) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    // The Src1 factors read the fragment shader's second colour output for the same target, so the
    // bound program must write one.
    case Blend::Src1Color: return GL_SRC1_COLOR;
    case Blend::InvSrc1Color: return GL_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha: return GL_SRC1_ALPHA;
    case Blend::InvSrc1Alpha: return GL_ONE_MINUS_SRC1_ALPHA;
    // GL's constant colour, which the service keeps at the draw's blend factor.
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    // Reached only by a value outside the enumerators, which then contributes nothing to the
    // blend.
    return GL_ZERO;
}

// With both factors One, source 0.75 and destination 0.25, Subtract gives 0.5 and RevSubtract
// gives -0.5, which a normalized target clamps to 0. Min and Max ignore the factors.
GLenum glBlendOp(BlendOp operation) {
    switch (operation) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLint glAddress(AddressMode mode) {
    switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    }
    return GL_CLAMP_TO_EDGE;
}

} // namespace

void BlendState::apply() const {
    if (enable) {
        glEnablei(GL_BLEND, 0);
        // GL takes the colour pair first, then the alpha pair, each as source before destination.
        glBlendFuncSeparatei(0, glBlend(sourceColor), glBlend(destinationColor), glBlend(sourceAlpha),
                             glBlend(destinationAlpha));
        glBlendEquationSeparatei(0, glBlendOp(colorOperation), glBlendOp(alphaOperation));
    } else {
        glDisablei(GL_BLEND, 0);
    }
    // Set outside the branch because the mask also limits writes when blending is off.
    glColorMaski(0, writeMask[0], writeMask[1], writeMask[2], writeMask[3]);
}

void RasterizerState::apply() const {
    if (cullFace == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // Which winding counts as front is context state that this method leaves as it is.
        glCullFace(cullFace == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    // Only the test is switched here; the rectangle is whatever the context holds.
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

SamplerState::SamplerState(Filter filter, AddressMode addressU, AddressMode addressVW) {
    GLuint id = 0;
    glCreateSamplers(1, &id);
    sampler_.reset(id);
    GLint glFilter = filter == Filter::Linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, glFilter);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, glFilter);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, glAddress(addressU));
    // T and R share one mode, so only S can wrap differently.
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, glAddress(addressVW));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, glAddress(addressVW));
    // Border addressing reads transparent black outside the image.
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
    // Images have one level: sampling stays on it.
    glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, 0.0f);
    glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, 0.0f);
}

} // namespace Media
