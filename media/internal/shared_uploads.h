#pragma once
// Textures of pictures that stay. Pixels that images owe to their first use (see
// TextureImage::uploadOnFirstUse) and that something else holds as well, such as a blur kept
// between frames, are uploaded once into a texture kept here when a second image comes to read
// them; an image that only reads them samples that texture instead of taking a copy into its own.
// Without it the copy is made on every frame, into a pooled texture that the last frame's queued
// draw may still read, which makes the copy wait for that draw.
//
// The texture stands for the pixels while they live: they are const, and an image changes owed
// pixels in place only when no one else holds them, after telling this (forget). An entry goes
// once nothing but this holds its pixels (it keeps them weakly). Under the GPU lock; the service
// owns it and frees it before its context.
#include "media/image_buffer.h"
#include "media/texture_pool.h"
#include "platform/gl/gl_object.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string_view>

namespace Media {

class SharedUploads {
public:
    static constexpr std::size_t textureLimit = 8;
    static constexpr std::size_t byteLimit = std::size_t{256} << 20;
    static constexpr std::size_t seenLimit = 16;

    // Textures come from the pool and go back to it, when there is one.
    explicit SharedUploads(TexturePool* pool = nullptr) : pool_(pool) {}
    SharedUploads(const SharedUploads&) = delete;
    SharedUploads& operator=(const SharedUploads&) = delete;

    // The texture that holds the pixels: made and filled when they are asked for a second time,
    // 0 the first time (the caller uploads them into its own texture then) and for pixels in a
    // format that does not upload as it is.
    GLuint textureFor(const std::shared_ptr<const ImageBuffer>& pixels, std::string_view place);
    // The pixels are about to change in place: a texture made of them no longer stands for them.
    void forget(const ImageBuffer* pixels);

    std::size_t textureCount();

private:
    struct Entry {
        const ImageBuffer* key = nullptr;
        std::weak_ptr<const ImageBuffer> pixels;
        Gl::Texture texture; // none while the pixels were seen once
        TexturePool::Shape shape; // the texture's
        std::size_t bytes = 0;
    };
    void dropGone(); // the entries whose pixels no one else holds any more
    void erase(std::list<Entry>::iterator entry);

    TexturePool* pool_;
    std::list<Entry> entries_; // the most recently asked first
    std::size_t textures_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace Media
