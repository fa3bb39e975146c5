#pragma once
// An output effect that can draw the pieces of a cut picture (Media::PieceTextures) in one go,
// each piece as the effect would draw it as an image of its own.
#include "effect/effect_context.h"

#include <span>

namespace Media {
class PieceTextures;
class RenderBuffer;
} // namespace Media

namespace Effect {

// Where one piece goes: the offset added to the context's placement, and its object index.
struct PiecePlacement {
    float dx = 0, dy = 0;
    int index = 0;
};

class PieceOutput {
public:
    // Draws every piece, in order, into the target exactly as outputVideo would draw each under
    // its placement; false, with nothing drawn, where it cannot promise that (the caller then
    // draws the pieces one by one). Object worker, under the GPU lock.
    virtual bool outputPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                              std::span<const PiecePlacement> placements) = 0;

protected:
    ~PieceOutput() = default;
};

} // namespace Effect
