#include "media/render_state.h"

namespace Media {

void BlendState::apply() const {
    if (enable) {
        glEnablei(GL_BLEND, 0);
        glBlendFuncSeparatei(0, sourceColor, destinationColor, sourceAlpha, destinationAlpha);
        glBlendEquationSeparatei(0, colorOperation, alphaOperation);
    } else {
        glDisablei(GL_BLEND, 0);
    }
    glColorMaski(0, writeMask[0], writeMask[1], writeMask[2], writeMask[3]);
}

void RasterizerState::apply() const {
    if (cullFace == GL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cullFace);
    }
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

SamplerState::SamplerState(GLenum filter, GLenum addressMode) {
    GLuint id = 0;
    glCreateSamplers(1, &id);
    sampler.reset(id);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, addressMode);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, addressMode);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, addressMode);
}

} // namespace Media
