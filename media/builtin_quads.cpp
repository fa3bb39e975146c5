#include "media/builtin_quads.h"

namespace Media {

BuiltinQuads::BuiltinQuads(Direct3DService& service)
    : positionShader(service), texturedShader(service), surfaceComposite(service) {
    positionShader.loadOnFirstUse(
        []() -> const ShaderBytecode& { return ShaderCompile::compileBuiltin("quad_position.vert"); });
    texturedShader.loadOnFirstUse(
        []() -> const ShaderBytecode& { return ShaderCompile::compileBuiltin("quad_textured.vert"); });
    // Top-left, top-right, bottom-left, bottom-right: clip-space +y is the top row and texture
    // coordinate (0, 0) the top-left texel.
    // Positions are three floats, as the input layout stores them; w reads as 1.
    const float positions[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    const float textured[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    positionQuad.create(positions, 12, 4, PrimitiveTopology::TriangleStrip);
    texturedQuad.create(textured, 20, 4, PrimitiveTopology::TriangleStrip);
    surfaceComposite.loadOnFirstUse(
        []() -> const ShaderBytecode& { return ShaderCompile::compileBuiltin("surface_composite.frag"); });
}

} // namespace Media
