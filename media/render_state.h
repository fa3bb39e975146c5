#pragma once
// Immutable blend, rasterizer and sampler records, applied with GL calls. The shared lists of
// them belong to the built-in draw states; the bind cache compares these objects by identity.
#include "platform/gl/gl_object.h"

#include <array>
#include <optional>

namespace Media {

struct BlendState {
    bool enable = false;
    GLenum sourceColor = GL_ONE, destinationColor = GL_ZERO, colorOperation = GL_FUNC_ADD;
    GLenum sourceAlpha = GL_ONE, destinationAlpha = GL_ZERO, alphaOperation = GL_FUNC_ADD;
    std::array<bool, 4> writeMask{true, true, true, true};

    // The blend factor (GL's constant colour) is set by the service with the state.
    void apply() const;
};

struct RasterizerState {
    GLenum cullFace = GL_NONE; // GL_NONE, GL_FRONT or GL_BACK (front faces wind clockwise)
    bool wireframe = false;
    bool scissor = false;
    void apply() const;
};

class SamplerState {
public:
    SamplerState(GLenum filter, GLenum addressMode); // e.g. GL_LINEAR, GL_CLAMP_TO_EDGE
    GLuint id() const { return sampler.get(); }

private:
    Gl::Sampler sampler;
};

} // namespace Media
