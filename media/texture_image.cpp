/*
 * Holds an image as an OpenGL texture that puts off its work: making the texture, zeroing it,
 * filling it with a colour and uploading pixels are noted as debts and paid by settle() when the
 * GPU first needs the result. While a debt is open, the same state can answer reads and changes on
 * the processor, so pixels may never reach the GPU. A new full-image write cancels the older debts
 * through dropOwed(). The debts are changed under the service's lock, which nested calls take
 * again on the same thread. Released single-sample textures go to a pool for reuse, old pixels
 * included.
 */
#include "media/texture_image.h"

#include "foundation/exception.h"
#include "foundation/parallel_rows.h"
#include "media/direct3d_service.h"
#include "media/image_store.h"
#include "media/internal/gl_access.h"
#include "media/internal/gl_format.h"
#include "media/internal/shared_uploads.h"
#include "media/processor_draw.h"
#include "media/resource_buffer.h"
#include "media/texture_pool.h"
#include "platform/gl/gl_calls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace Media {
namespace {

// Turns a missing entry or one without an internal format into an exception, so callers can use
// the reference without checking it.
const GlFormat& glFormat(DxgiFormat format, std::string_view place) {
    const GlFormat* entry = findGlFormat(format);
    if (!entry || entry->internalFormat == 0) {
        throw System::buildFormattedException(place, "image format not supported.", "dxgi format = %d",
                                              static_cast<int>(toNumber(format)));
    }
    return *entry;
}

// Starts at 1 and only counts up, so each allocation gets its own number. Relaxed order is enough
// because only uniqueness matters, not what other memory a reader sees.
std::atomic<std::uint64_t> nextGeneration{1};

GLenum target(unsigned samples) { return samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }

// Texels per row of a CPU image with this pitch (texels are 4 bytes for 65 after expansion and
// for 69/107, which hold a pixel pair per texel).
GLint transferBytes(const GlFormat& entry) {
    switch (entry.format) {
    case DxgiFormat::A8Unorm:
    case DxgiFormat::G8R8G8B8Unorm: return 4;
    default: return static_cast<GLint>(entry.cpuBytesPerPixel);
    }
}

} // namespace

// Returns true only when the texture came from the pool and so still holds old pixels; callers
// that promise zeroes must act on that. False means a new texture or, for a zero width or height,
// none at all.
bool TextureImage::allocate(std::uint32_t newWidth, std::uint32_t newHeight, DxgiFormat newFormat, unsigned newSamples,
                            bool canRender, std::string_view place) {
    auto lock = service_.lock();
    // Must come before the new shape is stored: releaseTexture() builds the pool key and byte
    // count from the old width, height, format and sample count.
    releaseTexture();
    width = newWidth;
    height = newHeight;
    format = newFormat;
    samples = newSamples == 0 ? 1 : newSamples;
    renderable_ = canRender;
    generation_ = nextGeneration.fetch_add(1, std::memory_order_relaxed);
    if (width == 0 || height == 0) {
        return false;
    }
    return makeTexture(place);
}

// Records the shape and leaves the texture to makeOwedTexture(). Such images have one sample,
// since allocate() is given 1 here.
void TextureImage::allocateOnFirstUse(std::uint32_t newWidth, std::uint32_t newHeight, DxgiFormat newFormat,
                                      bool canRender, std::string_view place) {
    auto lock = service_.lock();
    allocate(0, 0, newFormat, 1, canRender, place); // the shape without a texture
    width = newWidth;
    height = newHeight;
    if (width == 0 || height == 0) return;
    glFormat(format, place); // a format without textures fails now, as it would with one made now
    owesTexture_ = true;
}

// The flag is tested again under the lock because another thread may have made the texture during
// the wait. When makeTexture() throws, the flag stays set and the next use tries again.
void TextureImage::makeOwedTexture() const {
    if (!owesTexture_) return;
    auto lock = service_.lock();
    if (!owesTexture_) return;
    // A kept texture holds its last image's pixels: zeroed on this use where zeroes are owed.
    if (const_cast<TextureImage*>(this)->makeTexture("Media::TextureImage::makeOwedTexture") && owesZero_)
        zeroStale_ = true;
    owesTexture_ = false;
}

// Fills texture_ from the pool or from new storage, and returns true when the pixels are left over
// from an earlier image. Only single-sample textures are looked up in the pool, matching what
// releaseTexture() gives to it.
bool TextureImage::makeTexture(std::string_view place) {
    const GlFormat& entry = glFormat(format, place);
    // Rounds up, so an odd width still gets a texel for its last pixel: with a divisor of 2, width
    // 5 gives (5 + 1) / 2 = 3 texels.
    GLsizei texelWidth = static_cast<GLsizei>((width + entry.widthDivisor - 1) / entry.widthDivisor);
    if (samples == 1) {
        if (TexturePool* pool = service_.texturePool()) {
            service_.runFlushWorkNow();
            auto kept = pool->take({format, static_cast<std::uint32_t>(texelWidth), height});
            if (kept.texture) {
                texture_ = std::move(kept.texture);
                // A kept framebuffer is taken over only by an image that may render.
                // renderTargetView() returns an existing framebuffer before it looks at
                // renderable_, so storing one here would get round that check.
                if (renderable_) framebuffer_ = std::move(kept.framebuffer);
                return true;
            }
        }
    }
    if (samples == 1) {
        texture_ = makeTexture2D(entry, texelWidth, static_cast<GLsizei>(height), place);
        return false;
    }
    GLuint id = 0;
    glCreateTextures(target(samples), 1, &id);
    texture_.reset(id);
    glTextureStorage2DMultisample(id, static_cast<GLsizei>(samples), entry.internalFormat, texelWidth,
                                  static_cast<GLsizei>(height), GL_TRUE);
    try {
        Gl::checkError("glTextureStorage2D", place);
    } catch (...) {
        // Drops the name whose storage failed, so that texture_ never stands for a texture without
        // storage.
        texture_.reset();
        throw;
    }
    return false;
}

Gl::Texture makeTexture2D(const GlFormat& entry, GLsizei texelWidth, GLsizei height, std::string_view place) {
    GLuint id = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &id);
    Gl::Texture texture(id); // deleted again when the storage fails
    glTextureStorage2D(id, 1, entry.internalFormat, texelWidth, height);
    glTextureParameteriv(id, GL_TEXTURE_SWIZZLE_RGBA, entry.swizzle);
    Gl::checkError("glTextureStorage2D", place);
    return texture;
}

void uploadImage(GLuint texture, const GlFormat& entry, std::uint32_t width, std::uint32_t height,
                 const ImageBuffer& image, std::string_view place) {
    const std::uint8_t* pixels = image.data.data();
    std::vector<std::uint8_t> expanded;
    // GL counts the row length in texels, not bytes: a pitch of 1024 bytes at 4 bytes per texel
    // gives 256. This keeps any padding at the row ends out of the texture.
    GLint rowTexels = static_cast<GLint>(image.pitch) / transferBytes(entry);
    if (entry.format == DxgiFormat::A8Unorm) {
        // Masks keep their coverage in alpha; the texture's swizzle hides the other channels.
        expanded.assign(static_cast<std::size_t>(width) * height * 4, 0);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Writes byte 3 of each 4-byte texel. With width 10, the pixel at x = 3, y = 2
                // lands at (2 * 10 + 3) * 4 + 3 = 95.
                expanded[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = image.row(y)[x];
            }
        }
        pixels = expanded.data();
        rowTexels = static_cast<GLint>(width);
    }
    // With an alignment of 1, GL adds no padding of its own, and the row length alone decides
    // where the next row starts.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowTexels);
    GLsizei texelWidth = static_cast<GLsizei>((width + entry.widthDivisor - 1) / entry.widthDivisor);
    glTextureSubImage2D(texture, 0, 0, 0, texelWidth, static_cast<GLsizei>(height), entry.transferFormat,
                        entry.transferType, pixels);
    // The row length is context state that later uploads would inherit, so it goes back to 0,
    // which means tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Gl::checkError("glTextureSubImage2D", place);
}

void TextureImage::allocateCleared(std::uint32_t newWidth, std::uint32_t newHeight, DxgiFormat newFormat,
                                   unsigned newSamples, bool canRender, std::string_view place) {
    auto lock = service_.lock();
    // A new texture comes zeroed; a kept one still holds its last image's pixels. It is zeroed on
    // first use instead of here: a clear to a colour right away is then the only clear, one
    // rasteriser pass instead of two. Until then the zeroes are known on the processor too.
    zeroStale_ = allocate(newWidth, newHeight, newFormat, newSamples, canRender, place);
    owesZero_ = hasTexture();
}

void TextureImage::allocateClearedOnFirstUse(std::uint32_t newWidth, std::uint32_t newHeight, DxgiFormat newFormat,
                                             unsigned newSamples, bool canRender, std::string_view place) {
    // Multisampled images can't owe their texture, so they take the path that makes it now and
    // owes at most the zeroing.
    if (newSamples > 1) return allocateCleared(newWidth, newHeight, newFormat, newSamples, canRender, place);
    auto lock = service_.lock();
    allocateOnFirstUse(newWidth, newHeight, newFormat, canRender, place);
    owesZero_ = hasTexture(); // stale or not is known when the texture is made
}

// Pays what the image owes, so that texture_ holds its promised content. With forReading the
// processor copy may stay, because the texture won't change; without it the caller may write to
// the texture, and a kept copy would go out of date.
void TextureImage::settle(bool forReading) const {
    makeOwedTexture();
    if (!owesZero_ && !owesPixels_ && !owesFill_) {
        if (holdsCopy_ && !forReading) forgetCopy();
        return;
    }
    auto lock = service_.lock();
    auto& self = *const_cast<TextureImage*>(this);
    if (owesPixels_) {
        // Given up before the upload, so that a failed one is not tried again on every use.
        const auto pixels = std::move(owedPixels_);
        const auto rows = std::move(owedRows_);
        // Remembers whether this image made the pixels itself, because dropOwed() clears
        // changeable_. If so, pixelsToChange() can later go on changing the kept copy in place.
        ImageBuffer* const changeable = changeable_ == pixels.get() ? changeable_ : nullptr;
        self.dropOwed();
        self.uploadOwed(pixels.get(), rows.get(), "Media::TextureImage::settle");
        // The uploaded pixels stay as a copy only if they have the image's own format. Yuy2 data
        // uploaded into a G8R8G8B8 image doesn't, and readPixels() must not hand it out as if it
        // did.
        if (forReading && pixels && pixels->format == format) {
            heldCopy_ = pixels;
            holdsCopy_ = true;
            changeable_ = changeable;
        }
        return;
    }
    if (owesFill_) {
        // Cleared before the call because fill() may go through renderTargetView(), which calls
        // settle() again; with the flag still set it would recurse without end. A failed fill sets
        // it again, so the next use retries.
        owesFill_ = false;
        try {
            self.fill(fillValue_);
        } catch (...) {
            owesFill_ = true;
            throw;
        }
        return;
    }
    if (!owesZero_) return; // zeroed by another user while this one waited for the lock
    owesZero_ = false;
    // A texture that was newly made is zero already, so the debt ends here without a clear.
    if (!zeroStale_) return;
    zeroStale_ = false;
    constexpr float zero[4] = {0, 0, 0, 0};
    try {
        // The zeroing stands for the state the image already promised, so it is not a change.
        self.fill(zero);
    } catch (...) {
        owesZero_ = true;
        zeroStale_ = true;
        throw;
    }
}

void TextureImage::forgetCopy() const {
    auto lock = service_.lock();
    holdsCopy_ = false;
    // changeable_ is a plain pointer that owns nothing, so it must be cleared before the buffer it
    // points to may be freed.
    if (changeable_ == heldCopy_.get()) changeable_ = nullptr;
    heldCopy_.reset();
}

// Cancels every debt and gives up the texture. With a pool, a single-sample texture moves there
// together with its framebuffer, so the next user needn't build one; otherwise both are deleted.
void TextureImage::releaseTexture() {
    owesTexture_ = false;
    owesZero_ = false;
    zeroStale_ = false;
    dropOwed();
    TexturePool* pool = texture_ && samples == 1 ? service_.texturePool() : nullptr;
    if (!pool) {
        framebuffer_.reset();
        texture_.reset();
        return;
    }
    const GlFormat* entry = findGlFormat(format);
    // Rounded as in makeTexture(), so that the key given here is the one a later image of the same
    // shape asks for.
    const std::uint32_t texelWidth = (width + entry->widthDivisor - 1) / entry->widthDivisor;
    // Counts at least 4 bytes per texel, whatever the CPU format takes: a 100 by 50 texture with 1
    // CPU byte per pixel counts as 20000 bytes, not 5000.
    const std::size_t bytes = std::size_t{texelWidth} * height * std::max(entry->cpuBytesPerPixel, 4u);
    pool->give({format, texelWidth, height}, bytes, {std::move(texture_), std::move(framebuffer_)});
}

// Prefers a texture shared with other holders of the same pixels. In that case the image's own
// texture is neither made nor filled, and the pixels stay owed.
ShaderResourceView TextureImage::shaderResourceView(std::string_view place) {
    if (!hasTexture()) {
        throw System::buildLibraryErrorException("glBindTextureUnit", place, GL_INVALID_OPERATION,
                                                 "the image is empty");
    }
    if (const GLuint shared = sharedUpload(place)) return GlAccess::shaderResourceView(shared);
    settle(true);
    return GlAccess::shaderResourceView(texture_.get());
}

// Returns 0 when sharing doesn't apply, and the caller then settles this image itself. A use count
// below 2 means nobody else holds the pixels, so a shared texture would gain nothing. Two images
// that owe one buffer after overwriteWith() give a count of 2 and qualify.
GLuint TextureImage::sharedUpload(std::string_view place) const {
    if (!owesPixels_) return 0;
    auto lock = service_.lock();
    // Pixels this image may change in place are its own, whoever else looks at them for a moment.
    if (!owesPixels_ || owedRows_ || !owedPixels_ || owedPixels_->format != format || samples != 1 ||
        changeable_ == owedPixels_.get() || owedPixels_.use_count() < 2)
        return 0;
    SharedUploads* uploads = service_.sharedUploads();
    return uploads ? uploads->textureFor(owedPixels_, place) : 0;
}

// Settles first, so that drawing starts from the promised content, and drops any processor copy
// that the drawing would outdate. The framebuffer is made on the first call and kept for later
// ones.
RenderTargetView TextureImage::renderTargetView(std::string_view place) {
    settle();
    if (framebuffer_) {
        return GlAccess::renderTargetView(framebuffer_.get());
    }
    if (!texture_ || !renderable_) {
        throw System::buildLibraryErrorException("glNamedFramebufferTexture", place, GL_INVALID_OPERATION,
                                                 "the image is not a render target");
    }
    auto lock = service_.lock();
    GLuint id = 0;
    glCreateFramebuffers(1, &id);
    framebuffer_.reset(id);
    glNamedFramebufferTexture(id, GL_COLOR_ATTACHMENT0, texture_.get(), 0);
    GLenum status = glCheckNamedFramebufferStatus(id, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // An incomplete framebuffer must not stay in framebuffer_, or the next call would return
        // it without checking.
        framebuffer_.reset();
        throw System::buildLibraryErrorException("glCheckNamedFramebufferStatus", place, status,
                                                 "framebuffer incomplete");
    }
    return GlAccess::renderTargetView(id);
}

void TextureImage::bindStorage(unsigned unit, std::string_view place) {
    if (!hasTexture() || !renderable_ || samples > 1) {
        throw System::buildLibraryErrorException("glBindImageTexture", place, GL_INVALID_OPERATION,
                                                 "the image is not an unordered-access view");
    }
    // Settled without forReading because the binding is read-write: a shader may change the
    // texels, and a kept copy would no longer match.
    settle();
    const GlFormat& entry = glFormat(format, place);
    glBindImageTexture(unit, texture_.get(), 0, GL_FALSE, 0, GL_READ_WRITE, entry.internalFormat);
}

// Only records the colour; settle() or a processor path applies it later. Several clears in a row
// therefore cost one fill with the last colour. Without a texture it does nothing.
void TextureImage::clear(const float rgba[4]) {
    if (!hasTexture()) {
        return;
    }
    auto lock = service_.lock();
    float value[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    if (format == DxgiFormat::A8Unorm) {
        // Masks carry their coverage in alpha alone, so the other channels are kept at zero, as
        // uploadImage() does.
        value[0] = value[1] = value[2] = 0.0f;
    }
    // Made on the first use, on the GPU or on the processor, whichever comes first.
    owesZero_ = false; // every texel is written
    // Has to come before owesFill_ is set, since it clears that flag too.
    dropOwed();
    std::copy(value, value + 4, fillValue_);
    owesFill_ = true;
}

// Writes the colour to every texel at once. The debt being paid must already be marked as paid,
// since the path through renderTargetView() settles the image again.
void TextureImage::fill(const float value[4]) {
    if (samples == 1 && !renderable_) {
        glClearTexImage(texture_.get(), 0, GL_RGBA, GL_FLOAT, value);
        return;
    }
    // Through the framebuffer the rasteriser's threads clear (a texture clear runs on this thread),
    // over the whole image whatever scissor and write mask the last draw left.
    const GLuint framebuffer = GlAccess::name(renderTargetView("Media::TextureImage::clear"));
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, value);
    glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void TextureImage::checkUpload(DxgiFormat from, std::uint32_t fromWidth, std::uint32_t fromHeight,
                               std::string_view place) const {
    // The one pair of differing formats allowed: a 4-byte G8R8G8B8 texel takes two 2-byte Yuy2
    // pixels as they are. Everything else must match in format and size, because nothing here
    // converts or scales.
    bool packedYuy2 = format == DxgiFormat::G8R8G8B8Unorm && from == DxgiFormat::Yuy2;
    if (!hasTexture() || samples > 1 || (from != format && !packedYuy2) || fromWidth != width || fromHeight != height) {
        throw System::buildFormattedException(place, "image format not supported.", "DXGI format %d -> %d",
                                              static_cast<int>(toNumber(from)), static_cast<int>(toNumber(format)));
    }
}

void TextureImage::upload(const ImageBuffer& image, std::string_view place) {
    auto lock = service_.lock();
    // Checked before anything is dropped, so a refused upload leaves the earlier content and debts
    // as they were.
    checkUpload(image.format, image.width, image.height, place);
    dropOwed();
    // Makes just the texture instead of calling settle(): an owed zeroing would be overwritten at
    // once by the full upload.
    makeOwedTexture();
    uploadRows(image, place);
}

// Shares the buffer instead of copying it, so the pixels are read at the first use and must stay
// unchanged until then.
void TextureImage::uploadOnFirstUse(std::shared_ptr<const ImageBuffer> pixels, std::string_view place) {
    auto lock = service_.lock();
    checkUpload(pixels->format, pixels->width, pixels->height, place);
    owesZero_ = false; // every texel will be written
    dropOwed();
    owedPixels_ = std::move(pixels);
    owesPixels_ = true;
}

void TextureImage::uploadOnFirstUse(std::shared_ptr<const RowsOnUse> rows, std::string_view place) {
    auto lock = service_.lock();
    // Made band by band into whole texture rows, so only formats that upload as they are.
    if (rows->format == DxgiFormat::A8Unorm || rows->format == DxgiFormat::Yuy2) {
        throw System::buildFormattedException(place, "image format not supported.", "DXGI format %d -> %d",
                                              static_cast<int>(toNumber(rows->format)),
                                              static_cast<int>(toNumber(format)));
    }
    checkUpload(rows->format, rows->width, rows->height, place);
    owesZero_ = false; // every texel will be written
    dropOwed();
    owedRows_ = std::move(rows);
    owesPixels_ = true;
}

// Cancels owed pixels, rows and fill, and forgets the processor copy. It leaves owesTexture_ and
// owesZero_ alone, so a caller that replaces the whole content must clear owesZero_ itself.
void TextureImage::dropOwed() {
    owesPixels_ = false;
    owesFill_ = false;
    owedPixels_.reset();
    owedRows_.reset();
    holdsCopy_ = false;
    heldCopy_.reset();
    changeable_ = nullptr;
}

void TextureImage::uploadOwed(const ImageBuffer* pixels, const RowsOnUse* rows, std::string_view place) {
    if (rows) {
        uploadRows(*rows, place);
    } else if (pixels) {
        uploadRows(*pixels, place);
    }
}

void TextureImage::uploadRows(const ImageBuffer& image, std::string_view place) {
    owesZero_ = false; // every texel is written
    uploadImage(texture_.get(), glFormat(format, place), width, height, image, place);
}

void TextureImage::uploadRows(const RowsOnUse& rows, std::string_view place) {
    const GlFormat& entry = glFormat(format, place);
    owesZero_ = false; // every texel is written
    // Rows that lie in memory as they are go up in one copy, read where they lie.
    if (const auto stored = rows.stored();
        stored.first && entry.widthDivisor == 1 && stored.pitch % static_cast<std::size_t>(transferBytes(entry)) == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(stored.pitch / transferBytes(entry)));
        glTextureSubImage2D(texture_.get(), 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                            entry.transferFormat, entry.transferType, stored.first);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        Gl::checkError("glTextureSubImage2D", place);
        return;
    }
    // Bands of about 128 KiB, made by one helper and the caller into a few kept slots: the slots
    // stay in the processor's caches, so the upload's copy reads them from there and no frame-sized
    // rows go out to memory and back. One helper keeps up with the copy; more would only wait.
    constexpr int slots = 8;
    // Rows that must be made in order can't be split between two threads, so the caller makes them
    // alone.
    const std::size_t helpers = rows.madeInOrder() ? 0 : 1;
    const auto rowBytes = std::max<std::size_t>(ImageBuffer::defaultPitch(rows.format, width, place), 1);
    // Rows of 15360 bytes give 131072 / 15360 = 8 per band, and 64 rows for all slots. A row
    // larger than 128 KiB still gets a band of its own, and narrow images stop at 64 rows.
    const int rowsPerBand = static_cast<int>(std::clamp<std::size_t>((std::size_t{128} << 10) / rowBytes, 1, 64));
    const auto slotRows = static_cast<std::uint32_t>(slots * rowsPerBand);
    // Uploads run under the GPU lock; each thread that makes them keeps its own slots.
    thread_local std::shared_ptr<ImageBuffer> kept;
    // The kept buffer is reused only if format, width and height all match, since the slot offsets
    // and the row length depend on them.
    if (!kept || kept->format != rows.format || kept->width != width || kept->height != slotRows)
        kept = ImageBuffer::create(rows.format, width, slotRows);
    ImageBuffer& bands = *kept;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bands.pitch) / transferBytes(entry));
    const auto texelWidth = static_cast<GLsizei>((width + entry.widthDivisor - 1) / entry.widthDivisor);
    // First row of a slot inside the shared buffer: with 8 rows per band, slot 3 starts at row 24.
    const auto slotRow = [&](int slot) { return static_cast<std::uint32_t>(slot * rowsPerBand); };
    try {
        Worker::inParallelRowRangesInOrder(
            static_cast<int>(height), rowsPerBand, slots, helpers,
            [&](int first, int end, int slot) {
                // This step touches only processor memory, so a helper may run it; the GL calls
                // are left to the second function. The rows are numbered as in the image but
                // written at the slot's place in the buffer.
                rows.writeRows(bands, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end),
                               slotRow(slot));
            },
            [&](int first, int end, int slot) {
                glTextureSubImage2D(texture_.get(), 0, 0, first, texelWidth, end - first, entry.transferFormat,
                                    entry.transferType, bands.row(slotRow(slot)));
            });
    } catch (...) {
        // Making rows may throw halfway; the row length is put back here too, so that later
        // uploads don't inherit it.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        throw;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Gl::checkError("glTextureSubImage2D", place);
}

// Replaces the whole content with that of an image of equal format and size. Open debts are copied
// rather than paid, so the GPU copy at the end runs only when the source's content is on the GPU
// alone.
void TextureImage::overwriteWith(const TextureImage& source, std::string_view place) {
    if (!hasTexture() || !source.hasTexture() || samples > 1 || source.samples > 1 || source.format != format ||
        source.width != width || source.height != height) {
        throw System::buildFormattedException(place, "image format not supported.", "DXGI format %d -> %d",
                                              static_cast<int>(toNumber(source.format)),
                                              static_cast<int>(toNumber(format)));
    }
    auto lock = service_.lock();
    dropOwed();
    // What the source still owes, this image owes too: shared, uploaded (or changed on the
    // processor, as a copy) by whichever image is used first.
    if (source.owesPixels_ || source.holdsCopy_) {
        owesZero_ = false;
        // Sharing the buffer raises its use count, which makes pixelsToChange() in either image
        // work on a copy instead of changing what the other one shows.
        owedPixels_ = source.owesPixels_ ? source.owedPixels_ : source.heldCopy_;
        owedRows_ = source.owesPixels_ ? source.owedRows_ : nullptr;
        owesPixels_ = true;
        return;
    }
    if (source.owesFill_) {
        owesZero_ = false;
        std::copy(source.fillValue_, source.fillValue_ + 4, fillValue_);
        owesFill_ = true;
        return;
    }
    if (source.owesZero_) {
        owesZero_ = true;
        // Set whatever the source says: its texture may be new and zero already, while this one
        // may still hold earlier pixels.
        zeroStale_ = true;
        return;
    }
    source.settle(true);
    // Only the texture is needed, not its owed zeroes, because the copy covers every texel.
    makeOwedTexture();
    owesZero_ = false; // every texel is written
    const GlFormat& entry = glFormat(format, place);
    const auto texelWidth = static_cast<GLsizei>((width + entry.widthDivisor - 1) / entry.widthDivisor);
    glCopyImageSubData(source.texture_.get(), GL_TEXTURE_2D, 0, 0, 0, 0, texture_.get(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       texelWidth, static_cast<GLsizei>(height), 1);
    Gl::checkError("glCopyImageSubData", place);
}

// Fetches the pixels from the GPU into a new buffer, paying the debts first. An image without a
// texture gives back the buffer as it was created.
std::shared_ptr<ImageBuffer> TextureImage::readBack(std::string_view place) const {
    auto image = ImageBuffer::create(format, width, height);
    if (!hasTexture() || width == 0 || height == 0) {
        return image;
    }
    auto lock = service_.lock();
    settle(true);
    const GlFormat& entry = glFormat(format, place);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (format == DxgiFormat::A8Unorm) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glGetTextureImage(texture_.get(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(rgba.size()), rgba.data());
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Takes byte 3 of each RGBA texel, the reverse of the expansion in uploadImage().
                image->row(y)[x] = rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
            }
        }
    } else {
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image->pitch) / transferBytes(entry));
        // The last row may end before the pitch does.
        std::size_t bytes = static_cast<std::size_t>(image->pitch) * height;
        glGetTextureImage(texture_.get(), 0, entry.transferFormat, entry.transferType, static_cast<GLsizei>(bytes),
                          image->data.data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    Gl::checkError("glGetTextureImage", place);
    return image;
}

// Tries the cheapest source first: the owed buffer itself, the kept copy, an image computed from
// the debts, and last a read from the GPU. The first two are shared, not copied; while the caller
// holds them, pixelsToChange() won't change them in place.
std::shared_ptr<const ImageBuffer> TextureImage::readPixels(std::string_view place) const {
    auto lock = service_.lock();
    if (owesPixels_ && owedPixels_ && owedPixels_->format == format) return owedPixels_;
    if (holdsCopy_) return heldCopy_;
    if (heldOnProcessor()) return madeOnProcessor();
    return readBack(place);
}

// Hands out owed rows without making them, or nothing when the content is in any other state.
std::shared_ptr<const RowsOnUse> TextureImage::rowsOwed() const {
    auto lock = service_.lock();
    if (samples != 1 || !owesPixels_ || owedPixels_ || holdsCopy_ || !owedRows_ || owedRows_->format != format)
        return nullptr;
    return owedRows_;
}

std::shared_ptr<const RowsOnUse> TextureImage::rowsToDrawOver() const {
    if (auto rows = rowsOwed()) return rows;
    auto lock = service_.lock();
    // What passes this test is an owed fill or zeroing of a half-float image, which can be
    // described as rows of one colour without making the pixels.
    if (!heldOnProcessor() || owesPixels_ || holdsCopy_) return nullptr;
    constexpr float zero[4] = {0, 0, 0, 0};
    return ProcessorDraw::filledRows(width, height, clearHalves(owesFill_ ? fillValue_ : zero));
}

// Tells whether the content can be had without the GPU. Owed fills and zeroes count only in the
// half-float format, the one clearHalves() gives values for. It takes no lock itself; the callers
// here hold it.
bool TextureImage::heldOnProcessor() const {
    if (!hasTexture() || samples != 1) return false;
    if (holdsCopy_) return true;
    if (owesPixels_) return owedRows_ ? owedRows_->format == format : owedPixels_ && owedPixels_->format == format;
    return (owesFill_ || owesZero_) && format == DxgiFormat::R16G16B16A16Float;
}

bool TextureImage::holdsOnlyZeroes() const {
    auto lock = service_.lock();
    if (!hasTexture() || owesPixels_ || holdsCopy_) return false;
    if (owesFill_)
        return std::all_of(fillValue_, fillValue_ + 4,
                           [](float value) { return value == 0.0f && !std::signbit(value); });
    // True only for zeroes known from the debts. A settled texture gives false even if all its
    // texels happen to be zero, since nothing is read here.
    return owesZero_;
}

// Builds the content from the debts or the kept copy without paying or changing them. Call it only
// when heldOnProcessor() is true; the last branch takes anything without pixels or a copy for a
// fill or zeroes.
std::shared_ptr<ImageBuffer> TextureImage::madeOnProcessor() const {
    auto image = ImageStore::get()->take(format, width, height); // every byte of every row is written
    if (owesPixels_ && owedRows_) {
        const RowsOnUse& rows = *owedRows_;
        if (rows.madeInOrder()) {
            rows.writeRows(*image, 0, height, 0);
            return image;
        }
        Worker::inParallelRowRanges(static_cast<int>(height), 16, [&](int first, int end) {
            // The image row and the target row are the same here, so ranges never overlap and can
            // be written in parallel.
            rows.writeRows(*image, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end),
                           static_cast<std::uint32_t>(first));
        });
    } else if ((owesPixels_ && owedPixels_) || holdsCopy_) {
        const ImageBuffer& from = owesPixels_ ? *owedPixels_ : *heldCopy_;
        // The two buffers may have different pitches; the smaller one keeps the copy inside both
        // rows.
        const auto rowBytes = std::min(image->pitch, from.pitch);
        Worker::inParallelRowRanges(static_cast<int>(height), 16, [&](int first, int end) {
            for (auto y = static_cast<std::uint32_t>(first); y < static_cast<std::uint32_t>(end); ++y)
                std::copy_n(from.row(y), rowBytes, image->row(y));
        });
    } else {
        constexpr float zero[4] = {0, 0, 0, 0};
        ProcessorDraw::fill(*image, clearHalves(owesFill_ ? fillValue_ : zero));
    }
    return image;
}

// Gives the half-float pixels for changing in place, or null when they aren't available on the
// processor. Afterwards the image owes these pixels, so the next GPU use uploads the changed
// version.
ImageBuffer* TextureImage::pixelsToChange(std::string_view) {
    auto lock = service_.lock();
    if (format != DxgiFormat::R16G16B16A16Float || !heldOnProcessor()) return nullptr;
    // Only this image holds the pixels it made: they change in place.
    if (changeable_ && owedPixels_.get() == changeable_ && owedPixels_.use_count() == 1) {
        // The buffer keeps its address while its content changes, so an upload remembered for that
        // address must be forgotten first.
        if (SharedUploads* uploads = service_.sharedUploads()) uploads->forget(changeable_);
        return changeable_;
    }
    if (changeable_ && holdsCopy_ && heldCopy_.get() == changeable_ && heldCopy_.use_count() == 1) {
        // The copy becomes what the image owes again, to be changed.
        auto copy = std::move(heldCopy_);
        ImageBuffer* const changeable = changeable_;
        // The copy was moved out beforehand because this call releases heldCopy_, and changeable_
        // was saved because it is cleared here.
        dropOwed();
        owedPixels_ = std::move(copy);
        owesPixels_ = true;
        changeable_ = changeable;
        if (SharedUploads* uploads = service_.sharedUploads()) uploads->forget(changeable_);
        return changeable_;
    }
    // Someone else may hold the pixels, or they don't exist yet, so the image gets a buffer of its
    // own. It must be made before dropOwed(), which discards the debts it is built from.
    auto pixels = madeOnProcessor();
    dropOwed();
    owesZero_ = false;
    changeable_ = pixels.get();
    owedPixels_ = std::move(pixels);
    owesPixels_ = true;
    return changeable_;
}

// Gives the four half-floats that a clear to this colour leaves in a texel, so that fills made on
// the processor match those made on the GPU.
std::array<std::uint16_t, 4> TextureImage::clearHalves(const float rgba[4]) const {
    auto lock = service_.lock();
    // Zero is zero in any conversion; other colours are cleared once on the GPU and remembered.
    if (rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f && !std::signbit(rgba[0]) &&
        !std::signbit(rgba[1]) && !std::signbit(rgba[2]) && !std::signbit(rgba[3]))
        return {0, 0, 0, 0};
    static std::map<std::array<float, 4>, std::array<std::uint16_t, 4>> cleared; // under the GPU lock
    const std::array<float, 4> key{rgba[0], rgba[1], rgba[2], rgba[3]};
    if (const auto found = cleared.find(key); found != cleared.end()) return found->second;
    ResourceBuffer probe(1, 1, DxgiFormat::R16G16B16A16Float);
    probe.clear(rgba);
    // Reads from the GPU on purpose: readPixels() would answer an owed clear through
    // madeOnProcessor(), which calls this method again.
    const auto texel = probe.readBack("Media::TextureImage::clearHalves");
    std::array<std::uint16_t, 4> halves{};
    std::memcpy(halves.data(), texel->row(0), sizeof halves);
    // Bounds the memory at 256 colours; further ones are still answered, but measured anew on each
    // call.
    if (cleared.size() < 256) cleared.emplace(key, halves);
    return halves;
}

// Copies a rectangle between textures and does nothing for an empty size or a missing texture.
// Positions and sizes count texels, so in formats that pack two pixels per texel one step covers
// both.
void TextureImage::copyFrom(const TextureImage& source, int sourceX, int sourceY, int targetX, int targetY,
                            int copyWidth, int copyHeight) {
    if (!hasTexture() || !source.hasTexture() || copyWidth <= 0 || copyHeight <= 0) {
        return;
    }
    auto lock = service_.lock();
    source.settle(true);
    // The target is settled in full, since the texels outside the rectangle must keep their
    // promised content. Its processor copy is dropped because the texture is about to change.
    settle();
    glCopyImageSubData(source.texture_.get(), target(source.samples), 0, sourceX, sourceY, 0, texture_.get(),
                       target(samples), 0, targetX, targetY, 0, copyWidth, copyHeight, 1);
}

} // namespace Media
