#pragma once
// What work images and frames share: a GPU texture of one DXGI format with its render-target
// view made on first use, storage-image binding, clears, uploads and read-back. GPU objects are
// made and freed under the GPU lock of the service.
#include "media/dxgi_format.h"
#include "media/image_buffer.h"
#include "media/resource_view.h"
#include "platform/gl/gl_object.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Media {

class Direct3DService;

// Pixels that a texture takes on its first use, made only then, band by band into a few kept
// bands that stay in the processor's caches while the caller uploads the bands already made:
// nothing made waits in memory for the upload.
class RowsOnUse {
public:
    RowsOnUse(DxgiFormat format, std::uint32_t width, std::uint32_t height)
        : format(format), width(width), height(height) {}
    virtual ~RowsOnUse() = default;
    const DxgiFormat format;
    const std::uint32_t width;
    const std::uint32_t height;
    // Writes rows [first, end) into the rows of `image` (of the format and width) from imageRow
    // on; called on several threads at once for other rows.
    virtual void writeRows(ImageBuffer& image, std::uint32_t first, std::uint32_t end,
                           std::uint32_t imageRow) const = 0;
    // Rows that already lie in memory as they are, `pitch` bytes apart from the first: an upload
    // reads them from there instead of making them into bands. Null where they are made.
    struct Stored {
        const std::uint8_t* first = nullptr;
        std::size_t pitch = 0;
    };
    virtual Stored stored() const { return {}; }
    // Rows made by running sums, one after another: asked for in order on one thread, at once.
    virtual bool madeInOrder() const { return false; }
    // The one 8-byte texel every row of [first, end) holds, where that is known without making
    // them (a clear no draw covers there); nothing otherwise.
    virtual std::optional<std::uint64_t> oneTexel(std::uint32_t, std::uint32_t) const { return std::nullopt; }
};

class TextureImage {
public:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    DxgiFormat format = DxgiFormat::Unknown;
    unsigned samples = 1;

    // Also while the texture is owed to the first use on the GPU (see allocateOnFirstUse).
    bool hasTexture() const { return texture_ || owesTexture_; }
    // Changes whenever the image takes a new texture and is never handed out twice in the
    // process, so a copy made from the image can tell a later image at the same address apart.
    std::uint64_t generation() const { return generation_; }
    bool isRenderable() const { return renderable_; }
    // The texture as shader input; throws when there is no texture.
    ShaderResourceView shaderResourceView(std::string_view place);
    // The view that renders into the texture; throws when the texture cannot be a target.
    RenderTargetView renderTargetView(std::string_view place);
    // Binds the texture as a storage image; throws when it cannot be one.
    void bindStorage(unsigned unit, std::string_view place);

    // Sets every texel to the value (in the format's own channels; masks take the alpha).
    void clear(const float rgba[4]);
    void upload(const ImageBuffer& image, std::string_view place);
    // Every texel of a single-sampled source of this single-sampled image's format and size, as it
    // is; throws when the shapes differ. A zeroing this image still owed is dropped, not done, and
    // pixels the source still owes are uploaded here straight away.
    void overwriteWith(const TextureImage& source, std::string_view place);
    // The pixels (of the image's format and size) become the texture's on its first use instead
    // of now, so that an image copied whole into a frame at once costs one upload, into the frame.
    void uploadOnFirstUse(std::shared_ptr<const ImageBuffer> pixels, std::string_view place);
    void uploadOnFirstUse(std::shared_ptr<const RowsOnUse> rows, std::string_view place);
    // A single-sampled texture's pixels as a CPU image of its format.
    std::shared_ptr<ImageBuffer> readBack(std::string_view place) const;
    // The same for a reader on the processor that only reads them: the pixels the image still owes
    // to its first use as they are, or made from the rows, the clear or the zeroes it owes, without
    // a GPU round trip; read back otherwise.
    std::shared_ptr<const ImageBuffer> readPixels(std::string_view place) const;
    // The rows the image owes to its first use in its own format, for a reader on the processor that
    // has them made as it goes instead of taking them all at once (readPixels); null when it owes
    // pixels, a clear or nothing, or holds a copy.
    std::shared_ptr<const RowsOnUse> rowsOwed() const;
    // The same, and for a clear or zeroes owed by a half-float image, rows of that colour: what a
    // draw on the processor goes over as the rows are made, instead of making the frame whole.
    std::shared_ptr<const RowsOnUse> rowsToDrawOver() const;
    // Whether the texels are known on the processor without the texture: a single-sampled image
    // that owes its pixels or rows in its own format, a clear to one colour, or zeroes.
    bool heldOnProcessor() const;
    // Whether every texel is known to be zero without looking: the zeroes of a new image, or a
    // clear to transparent black, still owed to the first use.
    bool holdsOnlyZeroes() const;
    // The texels on the processor for a caller that changes them there, under the GPU lock; the
    // image goes on owing them, changed, to its next use on the GPU: the owed pixels (copied first
    // when another holder shares them), or the owed rows, clear or zeroes made into pixels. Null
    // when the texels are only in the texture, and for formats other than half-float RGBA.
    ImageBuffer* pixelsToChange(std::string_view place);
    // The halves a clear of a half-float image to the colour writes, as the GPU's clear converts it.
    // GPU lock.
    std::array<std::uint16_t, 4> clearHalves(const float rgba[4]) const;

protected:
    explicit TextureImage(Direct3DService& service) : service_(service) {}
    ~TextureImage() = default;
    // Makes the texture, or takes a kept one of the shape from the service's pool (true; its
    // pixels are stale, for a caller that writes them all); `renderable` also allows
    // render-target and storage use.
    bool allocate(std::uint32_t width, std::uint32_t height, DxgiFormat format, unsigned samples, bool renderable,
                  std::string_view place);
    // The same, but the texture is made (or taken from the pool) only by the first use on the GPU,
    // single-sampled: for pixels owed to that use, which a reader on the processor may take
    // without any texture.
    void allocateOnFirstUse(std::uint32_t width, std::uint32_t height, DxgiFormat format, bool renderable,
                            std::string_view place);
    // The same with every texel zero, as a new texture has it.
    void allocateCleared(std::uint32_t width, std::uint32_t height, DxgiFormat format, unsigned samples,
                         bool renderable, std::string_view place);
    // The same, the texture made (or taken from the pool) only by the first use on the GPU when the
    // image is single-sampled: an image drawn and read on the processor throughout takes none.
    void allocateClearedOnFirstUse(std::uint32_t width, std::uint32_t height, DxgiFormat format, unsigned samples,
                                   bool renderable, std::string_view place);
    void releaseTexture(); // under the GPU lock; a single-sampled texture goes to the pool
    void copyFrom(const TextureImage& source, int sourceX, int sourceY, int targetX, int targetY, int width,
                  int height);

    Direct3DService& service_;

private:
    // Makes the texture for the shape set, or takes a kept one (true; stale pixels).
    bool makeTexture(std::string_view place);
    void makeOwedTexture() const; // the texture allocateOnFirstUse put off, made now
    void fill(const float value[4]); // the texels as they are, no masking of channels
    // Makes the texture what the image owes: zeroes where allocateCleared left a kept texture
    // stale, the owed clear, or the owed pixels uploaded. For a use that only reads the texture,
    // owed pixels stay on the processor as a copy of the texels; any other use may change the
    // texture, and the copy is let go.
    void settle(bool forReading = false) const;
    void forgetCopy() const; // the copy no longer stands for the texels
    // For a use that only reads the texture: the texture kept for the owed pixels when others hold
    // them too (see SharedUploads), so that they are not uploaded into this image's own; 0 when
    // there is none.
    std::uint32_t sharedUpload(std::string_view place) const;
    // The owed rows, clear or zeroes as a CPU image of the format (half-float RGBA for the last two).
    std::shared_ptr<ImageBuffer> madeOnProcessor() const;
    void checkUpload(DxgiFormat from, std::uint32_t fromWidth, std::uint32_t fromHeight, std::string_view place) const;
    void uploadRows(const ImageBuffer& image, std::string_view place); // every texel, checked before
    void uploadRows(const RowsOnUse& rows, std::string_view place); // the same, made band by band
    void dropOwed(); // the pixels owed to the first use, no longer owed
    // The pixels owed to a first use (this image's or another's): the rows when there are, else
    // the pixels; nothing when neither.
    void uploadOwed(const ImageBuffer* pixels, const RowsOnUse* rows, std::string_view place);

    Gl::Texture texture_;
    Gl::Framebuffer framebuffer_;
    bool renderable_ = false;
    std::uint64_t generation_ = 0;
    mutable std::atomic<bool> owesTexture_{false}; // the texture waits for the first use on the GPU
    // Zeroes, owed since allocateCleared made the image, until its first use: a kept texture
    // (zeroStale_) is zeroed then, a new one is zero already.
    mutable std::atomic<bool> owesZero_{false};
    mutable bool zeroStale_ = false; // under the GPU lock
    mutable std::atomic<bool> owesFill_{false}; // a clear to fillValue_ waits for the first use
    float fillValue_[4] = {}; // under the GPU lock
    mutable std::atomic<bool> owesPixels_{false}; // owedPixels_ or owedRows_ wait for the first use
    mutable std::shared_ptr<const ImageBuffer> owedPixels_; // under the GPU lock
    mutable std::shared_ptr<const RowsOnUse> owedRows_; // under the GPU lock
    // The texture's texels on the processor too, since owed pixels were uploaded for a read.
    mutable std::atomic<bool> holdsCopy_{false};
    mutable std::shared_ptr<const ImageBuffer> heldCopy_; // under the GPU lock
    // owedPixels_ (or heldCopy_) when this image made them for changes on the processor: the same
    // object, writable.
    mutable ImageBuffer* changeable_ = nullptr; // under the GPU lock
    friend struct GlAccess;
};

} // namespace Media
