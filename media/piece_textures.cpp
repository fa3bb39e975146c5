/*
 * Cuts a picture into pieces on the GPU and draws them all with few draw calls. The cut sorts
 * pieces by size, gives each a layer in its size's array texture, and starts a new batch when an
 * array is full. A draw packs transforms and quads for all batches into two buffers, then walks
 * the batches again in the same order, one call per chunk of up to 512 pieces. Both walks must
 * count blocks alike, or pieces would take the wrong transforms.
 */
#include "media/piece_textures.h"

#include "media/direct3d_service.h"
#include "media/internal/gl_access.h"
#include "media/internal/gl_format.h"
#include "media/texture_image.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace Media {
namespace {

// Indexed by a piece's size number: size 1 is read from unit 2.
constexpr std::array<unsigned, PieceTextures::maxSizes> units{0, 2, 3, 4};
// The uniform binding of the transform block.
constexpr GLuint pieceBlockBinding = 2;
constexpr std::size_t transformBytes = 16 * sizeof(float);
constexpr std::size_t chunkBytes = PieceTextures::chunk * transformBytes;
// A vertex's spare float carries its entry in the block, then the size, then the layer.
constexpr int sizeShift = 9, layerShift = 11;
// Nine bits hold entries 0 to 511 and two bits hold sizes 0 to 3, so neither can spill into the
// next field.
static_assert(PieceTextures::chunk == 1u << sizeShift && PieceTextures::maxSizes == 1u << (layerShift - sizeShift));

// The layers of an array texture, as the driver allows them.
std::size_t maxLayers() {
    // If the query fails this stays 0, and the clamp makes it one layer. Twenty bits of layer
    // above eleven others also leave the int's sign bit clear.
    GLint layers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    // The layer rides in the vertex's int above the size: keep it within 20 bits.
    return static_cast<std::size_t>(std::clamp(layers, 1, 1 << 20));
}

} // namespace

std::unique_ptr<PieceTextures> PieceTextures::cut(const TextureImage& picture,
                                                  std::span<const std::array<int, 4>> rectangles) {
    const GlFormat* entry = findGlFormat(picture.format);
    if (!entry || entry->internalFormat == 0 || entry->widthDivisor != 1 || picture.samples != 1 ||
        !picture.hasTexture() || rectangles.empty())
        return nullptr;
    std::vector<std::array<int, 2>> sizes;
    std::unique_ptr<PieceTextures> made(new PieceTextures(GlAccess::service(picture)));
    made->pieces_.reserve(rectangles.size());
    for (const auto& [x, y, width, height] : rectangles) {
        const std::array<int, 2> size{width, height};
        auto found = std::find(sizes.begin(), sizes.end(), size);
        // Sizes are numbered in order of first appearance; a fifth distinct size gives up before
        // any GL object is made.
        if (found == sizes.end()) {
            if (sizes.size() == maxSizes) return nullptr;
            found = sizes.insert(sizes.end(), size);
        }
        made->pieces_.push_back({x, y, width, height, static_cast<std::uint32_t>(found - sizes.begin()), 0});
    }

    auto& service = made->service_;
    // Declared after the result, so an exception releases this lock before the result's destructor
    // takes it.
    auto lock = service.lock();
    const std::size_t layerLimit = maxLayers();
    // Batches of consecutive pieces, a new one when a size's array is full.
    std::array<std::size_t, maxSizes> used{};
    made->batches_.push_back({});
    for (std::size_t i = 0; i < made->pieces_.size(); ++i) {
        auto& piece = made->pieces_[i];
        // One full size ends the batch for all sizes, which keeps batches consecutive and so keeps
        // the drawing order. With a limit of 2048, 5000 pieces of one size make batches of 2048,
        // 2048 and 904.
        if (used[piece.size] == layerLimit) {
            made->batches_.push_back({i, 0, {}});
            used.fill(0);
        }
        piece.layer = static_cast<std::uint32_t>(used[piece.size]++);
        ++made->batches_.back().count;
    }
    const GLuint source = GlAccess::texture(picture);
    for (auto& batch : made->batches_) {
        // The storage cannot grow later, so layers are counted first. A size that the batch lacks
        // keeps an empty handle.
        std::array<GLsizei, maxSizes> layers{};
        for (std::size_t i = batch.first; i < batch.first + batch.count; ++i) ++layers[made->pieces_[i].size];
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            if (layers[s] == 0) continue;
            GLuint id = 0;
            glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &id);
            batch.arrays[s].reset(id);
            glTextureStorage3D(id, 1, entry->internalFormat, sizes[s][0], sizes[s][1], layers[s]);
            // The copy below moves texels only, so the channel mapping has to be set on each array
            // as well.
            glTextureParameteriv(id, GL_TEXTURE_SWIZZLE_RGBA, entry->swizzle);
        }
        for (std::size_t i = batch.first; i < batch.first + batch.count; ++i) {
            const auto& piece = made->pieces_[i];
            // Copies raw texels without filtering or conversion; the layer is the destination's z
            // offset, with a depth of one.
            glCopyImageSubData(source, GL_TEXTURE_2D, 0, piece.x, piece.y, 0, batch.arrays[piece.size].get(),
                               GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(piece.layer), piece.width, piece.height,
                               1);
        }
    }
    return made;
}

// The arrays are cleared here because members are destroyed after this body, when the lock is
// already gone.
PieceTextures::~PieceTextures() {
    auto lock = service_.lock();
    batches_.clear();
}

void PieceTextures::draw(std::span<const std::array<float, 16>> transforms) {
    // A count that differs from the pieces draws nothing at all.
    if (transforms.size() != pieces_.size() || pieces_.empty()) return;
    auto lock = service_.lock();
    // Each batch starts a block of its own, so the block entries and the batches line up.
    std::size_t chunks = 0;
    // Rounds up per batch: batches of 1000 and 300 pieces take 2 + 1 = 3 blocks.
    for (const auto& batch : batches_) chunks += (batch.count + chunk - 1) / chunk;
    // Partly used blocks still get their full size, so the fixed range bound for each chunk stays
    // inside the buffer.
    std::vector<float> blocks(chunks * chunk * 16, 0.0f);
    std::vector<float> vertices;
    vertices.reserve(pieces_.size() * 6 * 7);
    std::size_t block = 0;
    for (const auto& batch : batches_) {
        for (std::size_t i = batch.first; i < batch.first + batch.count; ++i) {
            const std::size_t entry = (i - batch.first) % chunk;
            // Steps on when the entry wraps, except at the batch's first piece; the step after the
            // loop closes the last block. In a batch of 1000, piece 512 gets entry 0 of the second
            // block.
            if (i != batch.first && entry == 0) ++block;
            std::memcpy(&blocks[(block * chunk + entry) * 16], transforms[i].data(), transformBytes);
            const auto& piece = pieces_[i];
            // Entry 5, size 2 and layer 3 pack to 5 + 1024 + 6144 = 7173.
            const int bits = static_cast<int>(entry) | static_cast<int>(piece.size) << sizeShift |
                             static_cast<int>(piece.layer) << layerShift;
            float spare;
            // Copies the bits, as a conversion to float would round large values.
            std::memcpy(&spare, &bits, sizeof(spare));
            // The shared quad's corners as the two triangles its strip (0, 1, 3, 2) makes: 0 1 3,
            // then 3 1 2; a list, since the driver pays for every strip of a multiple draw as
            // for a draw of its own.
            const float w = static_cast<float>(piece.width) * 0.5f, h = static_cast<float>(piece.height) * 0.5f;
            // Each vertex is a position, a texture coordinate, a constant 1 and the packed int. A
            // piece 100 wide runs from -50 to 50.
            const float corners[4][7] = {{-w, -h, 0, 0, 0, 1, spare},
                                         {w, -h, 0, 1, 0, 1, spare},
                                         {w, h, 0, 1, 1, 1, spare},
                                         {-w, h, 0, 0, 1, 1, spare}};
            for (const int corner : {0, 1, 3, 3, 1, 2})
                vertices.insert(vertices.end(), std::begin(corners[corner]), std::end(corners[corner]));
        }
        ++block;
    }

    // Made anew for each draw and deleted on return, still under the lock; GL lets draws already
    // queued finish with them.
    Gl::Buffer vertexBuffer, blockBuffer;
    GLuint ids[2] = {};
    glCreateBuffers(2, ids);
    vertexBuffer.reset(ids[0]);
    blockBuffer.reset(ids[1]);
    glNamedBufferStorage(ids[0], static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), 0);
    glNamedBufferStorage(ids[1], static_cast<GLsizeiptr>(blocks.size() * sizeof(float)), blocks.data(), 0);
    glBindVertexBuffer(0, ids[0], 0, 7 * sizeof(float));

    block = 0;
    for (const auto& batch : batches_) {
        for (std::size_t s = 0; s < maxSizes; ++s) {
            // Sizes absent from this batch bind name 0, so no array of the batch before stays on
            // their unit.
            service_.bindShaderResource(units[s], GlAccess::shaderResourceView(batch.arrays[s].get()));
            service_.bindSamplerOnUnit(units[s], 0);
        }
        for (std::size_t start = 0; start < batch.count; start += chunk, ++block) {
            // The last chunk may be short: 1000 pieces draw as 512 and 488. The first vertex
            // counts across all batches, while the block's entries restart at 0.
            const std::size_t n = std::min(chunk, batch.count - start);
            glBindBufferRange(GL_UNIFORM_BUFFER, pieceBlockBinding, ids[1], static_cast<GLintptr>(block * chunkBytes),
                              static_cast<GLsizeiptr>(chunkBytes));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>((batch.first + start) * 6), static_cast<GLsizei>(n * 6));
        }
    }
    for (const unsigned unit : units) service_.bindShaderResource(unit, {});
    // Clears the block binding before the buffer behind it is deleted.
    glBindBufferBase(GL_UNIFORM_BUFFER, pieceBlockBinding, 0);
}

} // namespace Media
