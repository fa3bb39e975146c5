/*
 * Makes, fills, copies and frees GPU work images on top of TextureImage. Constructors go through
 * make, which clamps the size and allocates at once, or through makeFromImage, which uploads
 * matching pixels directly and leaves other formats to ResourceConvert. The owing functions set
 * the size only and put off both texture and upload until first use. The copying functions hand
 * clipped rectangles to copyFrom, and each returns a new image in the service's pixel format.
 */
#include "media/resource_buffer.h"

#include "foundation/exception.h"
#include "media/direct3d_service.h"
#include "media/resource_convert.h"

#include <algorithm>
#include <atomic>

namespace Media {

namespace {
// Changed through the Counted member of each image; relaxed order is enough because the number
// guards no other data.
std::atomic<std::size_t> liveImages{0};
}

ResourceBuffer::Counted::Counted() { liveImages.fetch_add(1, std::memory_order_relaxed); }

ResourceBuffer::Counted::~Counted() { liveImages.fetch_sub(1, std::memory_order_relaxed); }

std::size_t ResourceBuffer::liveCount() { return liveImages.load(std::memory_order_relaxed); }

ResourceBuffer::ResourceBuffer(std::uint32_t width, std::uint32_t height)
    : ResourceBuffer(width, height, Direct3DService::get().pixelFormat) {}

ResourceBuffer::ResourceBuffer(std::uint32_t width, std::uint32_t height, DxgiFormat format)
    : TextureImage(Direct3DService::get()) {
    make(width, height, format, nullptr);
}

ResourceBuffer::ResourceBuffer(const ImageBuffer& image) : ResourceBuffer(image, YuvColorSetting{}) {}

ResourceBuffer::ResourceBuffer(const ImageBuffer& image, const YuvColorSetting& setting)
    : TextureImage(Direct3DService::get()) {
    makeFromImage(image, setting, nullptr);
}

ResourceBuffer::ResourceBuffer(std::shared_ptr<const ImageBuffer> image, const YuvColorSetting& setting)
    : TextureImage(Direct3DService::get()) {
    // The reference is taken before the pointer is moved: within a single call the move could be
    // evaluated first and leave a null pointer to dereference. The moved pointer keeps the picture
    // alive.
    const ImageBuffer& pixels = *image;
    makeFromImage(pixels, setting, std::move(image));
}

void ResourceBuffer::makeFromImage(const ImageBuffer& image, const YuvColorSetting& setting,
                                   std::shared_ptr<const ImageBuffer> held) {
    if (image.format == service_.pixelFormat) {
        make(image.width, image.height, image.format, &image);
        return;
    }
    // Sets only the format, which convert checks; convert then sets the size and makes the texture
    // itself, at once or on first use.
    make(0, 0, service_.pixelFormat, nullptr);
    ResourceConvert().convert(image, *this, setting, std::move(held));
}

ResourceBuffer::~ResourceBuffer() { release(); }

std::unique_ptr<ResourceBuffer> ResourceBuffer::owing(std::shared_ptr<const ImageBuffer> pixels,
                                                      std::string_view place) {
    // 0 x 0 sets the pixel format without allocating. The real size is written afterwards and must
    // be in place before createTextureOnFirstUse reads it.
    auto image = std::make_unique<ResourceBuffer>(0, 0);
    image->width = std::min(pixels->width, maxSide);
    image->height = std::min(pixels->height, maxSide);
    image->createTextureOnFirstUse();
    // Moved last, since the size is read from the pixels above.
    image->uploadOnFirstUse(std::move(pixels), place);
    return image;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::owing(std::shared_ptr<const RowsOnUse> rows, std::string_view place) {
    auto image = std::make_unique<ResourceBuffer>(0, 0);
    image->width = std::min(rows->width, maxSide);
    image->height = std::min(rows->height, maxSide);
    image->createTextureOnFirstUse();
    image->uploadOnFirstUse(std::move(rows), place);
    return image;
}

void ResourceBuffer::make(std::uint32_t newWidth, std::uint32_t newHeight, DxgiFormat newFormat,
                          const ImageBuffer* initialData) {
    // A side of 20000 becomes 16384 here, before any texture is made; 0 x 0 gets none.
    width = std::min(newWidth, maxSide);
    height = std::min(newHeight, maxSide);
    format = newFormat;
    if (width != 0 || height != 0) {
        createTexture2D(initialData);
    }
}

DxgiFormat ResourceBuffer::textureFormat() const {
    // Only the texture takes the packed-pair format; the image's own format stays Yuy2, so callers
    // still see what the pixels mean.
    return format == DxgiFormat::Yuy2 ? DxgiFormat::G8R8G8B8Unorm : format;
}

bool ResourceBuffer::canRender() const {
    return format == service_.pixelFormat || format == service_.maskFormat || format == DxgiFormat::R32Float;
}

void ResourceBuffer::createTexture2D(const ImageBuffer* initialData) {
    constexpr const char* place = "Media::ResourceBuffer::createTexture2D";
    // Held across allocation and upload, so no other holder of the lock meets the texture while
    // its texels are still stale.
    auto lock = service_.lock();
    if (!initialData) {
        allocateCleared(width, height, textureFormat(), 1, canRender(), place);
        return;
    }
    allocate(width, height, textureFormat(), 1, canRender(), place); // the upload writes every texel
    try {
        upload(*initialData, place);
    } catch (...) {
        // After a failed upload the texture would hold stale texels, so it is given back before
        // the error goes on.
        releaseTexture();
        throw;
    }
}

void ResourceBuffer::createTextureOnFirstUse() {
    allocateOnFirstUse(width, height, textureFormat(), canRender(), "Media::ResourceBuffer::createTextureOnFirstUse");
}

void ResourceBuffer::release() {
    auto lock = service_.lock();
    releaseTexture();
}

void ResourceBuffer::clearUav(float value) {
    const float rgba[4] = {value, value, value, value};
    clear(rgba);
}

void ResourceBuffer::copyRegion(const ResourceBuffer& source, int x, int y, int w, int h) {
    // Clip the rectangle to the source and to this image; a smaller rectangle is still copied.
    int left = std::max(0, x), top = std::max(0, y);
    // With x = -10, w = 100, a source 80 wide and this image 200 wide, left is 0 and right is
    // min(90, 80, 190) = 80. The 80 columns land at left - x = 10, so clipping does not shift the
    // picture.
    int right = std::min({x + w, static_cast<int>(source.width), x + static_cast<int>(width)});
    int bottom = std::min({y + h, static_cast<int>(source.height), y + static_cast<int>(height)});
    copyFrom(source, left, top, left - x, top - y, right - left, bottom - top);
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::clone() const {
    // Started at 0 x 0 because a constructor given the real size would clear a texture that the
    // copy overwrites anyway.
    auto copy = std::make_unique<ResourceBuffer>(0u, 0u, service_.pixelFormat);
    // The copy writes every texel: a kept texture from the pool needs no zeroing first.
    if (width != 0 && height != 0)
        copy->allocate(width, height, service_.pixelFormat, 1, true, "Media::ResourceBuffer::clone");
    copy->copyFrom(*this, 0, 0, 0, 0, static_cast<int>(width), static_cast<int>(height));
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::copyOfRegion(int x, int y, int w, int h) const {
    auto copy = std::make_unique<ResourceBuffer>(0u, 0u, service_.pixelFormat);
    // An empty rectangle yields a 0 x 0 image without a texture, and stops a negative side from
    // turning into a huge unsigned one.
    if (w <= 0 || h <= 0) return copy;
    // The texture may hold stale texels, so the rectangle must lie wholly inside this image;
    // anything the copy missed would stay visible.
    copy->allocate(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), service_.pixelFormat, 1, true,
                   "Media::ResourceBuffer::copyOfRegion");
    copy->copyFrom(*this, x, y, 0, 0, w, h);
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::createCroppedCopy(int w, int h, int x, int y) const {
    // Negative sides count as 0, since the cast to unsigned would make them huge.
    auto copy = std::make_unique<ResourceBuffer>(static_cast<std::uint32_t>(std::max(0, w)),
                                                 static_cast<std::uint32_t>(std::max(0, h)), service_.pixelFormat);
    copy->clearUav(0.0f);
    int left = std::max(0, -x), top = std::max(0, -y);
    // For an image 100 wide and w = 50: x = -20 copies columns 20 to 70 to column 0, while x = 10
    // copies columns 0 to 40 to column 10, ending exactly at the new right edge.
    int right = std::min(static_cast<int>(width), left + w - std::max(0, x));
    int bottom = std::min(static_cast<int>(height), top + h - std::max(0, y));
    int targetX = std::max(0, x), targetY = std::max(0, y);
    // When the placed image misses the new one entirely, nothing is copied and the result stays
    // cleared.
    if (targetX < w && targetY < h && right > left && bottom > top) {
        copy->copyFrom(*this, left, top, targetX, targetY, right - left, bottom - top);
    }
    return copy;
}

std::unique_ptr<ResourceBuffer> makeResourceBuffer(std::uint32_t width, std::uint32_t height, DxgiFormat format) {
    return std::make_unique<ResourceBuffer>(width, height, format);
}

} // namespace Media
