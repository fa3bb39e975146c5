/*
 * Lets several holders of the same pixels draw from one texture. The first request only notes the
 * pixels and returns 0; a later one uploads them, and further ones get that texture back. The list
 * runs from the latest request to the oldest, and both trims drop from its old end. Entries hold
 * the pixels weakly, and textures they give up go to the pool when there is one.
 */
#include "media/internal/shared_uploads.h"

#include "media/internal/gl_access.h"
#include "media/internal/gl_format.h"

#include <algorithm>

namespace Media {

GLuint SharedUploads::textureFor(const std::shared_ptr<const ImageBuffer>& pixels, std::string_view place) {
    if (!pixels || pixels->width == 0 || pixels->height == 0) return 0;
    const GlFormat* format = findGlFormat(pixels->format);
    if (!format || format->internalFormat == 0) return 0;
    dropGone();
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        // The address alone could belong to a new buffer placed where a freed one was, so the
        // owner is compared as well.
        return entry.key == pixels.get() && entry.pixels.lock() == pixels;
    });
    if (found == entries_.end()) {
        // Seen once: pixels that two hold for a moment cost no texture of their own.
        entries_.push_front(Entry{pixels.get(), pixels, {}, {}, 0});
        std::size_t seen = 0;
        // Only entries without a texture are counted; from the front, so the oldest beyond
        // seenLimit go.
        for (auto entry = entries_.begin(); entry != entries_.end();)
            entry = !entry->texture && ++seen > seenLimit ? entries_.erase(entry) : std::next(entry);
        return 0;
    }
    entries_.splice(entries_.begin(), entries_, found);
    Entry& entry = entries_.front();
    if (entry.texture) return entry.texture.get();
    // Shaped as released images give theirs to the pool.
    const TexturePool::Shape shape{format->format, (pixels->width + format->widthDivisor - 1) / format->widthDivisor,
                                   pixels->height};
    // Widened to size_t first, so large images do not overflow the product. At least 4 bytes a
    // texel are counted: 1920 x 1080 comes to 8,294,400.
    const std::size_t bytes = std::size_t{shape.width} * shape.height * std::max(format->cpuBytesPerPixel, 4u);
    if (bytes > byteLimit) return 0;
    Gl::Texture texture;
    if (pool_) texture = std::move(pool_->take(shape).texture);
    if (!texture)
        texture = makeTexture2D(*format, static_cast<GLsizei>(shape.width), static_cast<GLsizei>(shape.height), place);
    uploadImage(texture.get(), *format, pixels->width, pixels->height, *pixels, place);
    // Entry and totals change only after the upload, so an exception from it leaves them as they
    // were.
    entry.texture = std::move(texture);
    entry.shape = shape;
    entry.bytes = bytes;
    ++textures_;
    bytes_ += bytes;
    // Beyond the limits the least recently asked textures go; the one just made stays.
    for (auto last = std::prev(entries_.end());
         (textures_ > textureLimit || bytes_ > byteLimit) && last != entries_.begin();) {
        // Taken before the erase, which makes last invalid.
        const auto before = std::prev(last);
        if (last->texture) erase(last);
        last = before;
    }
    return entries_.front().texture.get();
}

// The pointer is only compared, never followed.
void SharedUploads::forget(const ImageBuffer* pixels) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key == pixels; });
    if (found != entries_.end()) erase(found);
}

std::size_t SharedUploads::textureCount() {
    dropGone();
    return textures_;
}

void SharedUploads::dropGone() {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        const auto next = std::next(entry);
        if (entry->pixels.expired()) erase(entry);
        entry = next;
    }
}

void SharedUploads::erase(std::list<Entry>::iterator entry) {
    if (entry->texture) {
        --textures_;
        bytes_ -= entry->bytes;
        // The texture is moved out before the entry goes; without a pool it ends with the entry.
        if (pool_) pool_->give(entry->shape, entry->bytes, {std::move(entry->texture), {}});
    }
    entries_.erase(entry);
}

} // namespace Media
