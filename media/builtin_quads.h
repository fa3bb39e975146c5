#pragma once
// The full-image quads of the default pixel-shader draws: the position-only and the textured
// vertex shader with their four-vertex strips covering clip space from (-1, -1) to (1, 1); and the
// shader that lays Cairo drawings over work images.
#include "media/shader.h"
#include "media/vertex_buffer_common.h"

namespace Media {

struct BuiltinQuads {
    VertexShader positionShader;
    VertexShader texturedShader;
    VertexBufferCommon positionQuad;
    VertexBufferCommon texturedQuad;
    PixelShader surfaceComposite;

    explicit BuiltinQuads(Direct3DService& service);
};

} // namespace Media
