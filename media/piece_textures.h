#pragma once
// The pieces of a picture cut into rectangles, each copied into a layer of an array texture of its
// size, so that one draw of the object shaders' piece forms reads every piece exactly as a draw of
// that piece as an image of its own would: a layer has the piece's size, and the sampler clamps at
// its edges as at an image's. Made, drawn and freed under the GPU lock.
#include "platform/gl/gl_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Media {

class Direct3DService;
class TextureImage;

class PieceTextures {
public:
    // The sizes one draw can read: a grid's cuts differ by at most one pixel on each axis.
    static constexpr std::size_t maxSizes = 4;
    // Transforms per uniform block of the piece shaders (their pieceChunk).
    static constexpr std::size_t chunk = 512;

    struct Piece {
        int x = 0, y = 0, width = 0, height = 0; // in the picture
        std::uint32_t size = 0; // which of the batch's arrays holds it
        std::uint32_t layer = 0;
    };

    // The rectangles (x, y, width, height, each with area and within the picture) of a single-
    // sampled picture, in order; none when they come in more than maxSizes sizes or the picture's
    // texels do not hold one pixel each.
    static std::unique_ptr<PieceTextures> cut(const TextureImage& picture,
                                              std::span<const std::array<int, 4>> rectangles);
    ~PieceTextures();
    PieceTextures(const PieceTextures&) = delete;
    PieceTextures& operator=(const PieceTextures&) = delete;

    const std::vector<Piece>& pieces() const { return pieces_; }

    // Draws every piece's quad (its size centred on the origin, as the shared object quad) in
    // order, each under its transform (the rows as the object block holds its projection), with the
    // bound piece shaders, object block, target and states. The arrays go on texture units 0, 2, 3
    // and 4 with the sampler bound at slot 0, and are unbound afterwards.
    void draw(std::span<const std::array<float, 16>> transforms);

private:
    explicit PieceTextures(Direct3DService& service) : service_(service) {}

    // Consecutive pieces whose sizes each fit in one array's layers.
    struct Batch {
        std::size_t first = 0, count = 0;
        std::array<Gl::Texture, maxSizes> arrays;
    };

    Direct3DService& service_;
    std::vector<Piece> pieces_;
    std::vector<Batch> batches_;
};

} // namespace Media
