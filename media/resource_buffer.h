#pragma once
// A work image: a single-sampled GPU texture owned by exactly one owner. Every effect draws into
// and reads from work images. Sides are clamped to 16384.
#include "media/draw_surface.h"
#include "media/image_buffer.h"
#include "media/texture_image.h"

#include <cstddef>
#include <memory>

namespace Media {

struct YuvColorSetting;

class ResourceBuffer : public TextureImage {
public:
    static constexpr std::uint32_t maxSide = 16384;

    // In the service's pixel format; 0 x 0 has no texture.
    ResourceBuffer(std::uint32_t width, std::uint32_t height);
    ResourceBuffer(std::uint32_t width, std::uint32_t height, DxgiFormat format);
    // The CPU image in the service's pixel format: uploaded as it is when it has that format,
    // otherwise converted on the GPU (YUV pictures with the given colour setting).
    explicit ResourceBuffer(const ImageBuffer& image);
    ResourceBuffer(const ImageBuffer& image, const YuvColorSetting& setting);
    // The same for a picture that no longer changes, which may be held until the first use (see
    // ResourceConvert::convert).
    ResourceBuffer(std::shared_ptr<const ImageBuffer> image, const YuvColorSetting& setting);
    ~ResourceBuffer();
    ResourceBuffer(const ResourceBuffer&) = delete;
    // An image in the service's pixel format of the pixels' size that owes them to its first use on
    // the GPU, and its texture too: a use on the processor alone (its rows copied into a frame, a
    // filter on the processor) takes none. Throws when the pixels are of another format.
    static std::unique_ptr<ResourceBuffer> owing(std::shared_ptr<const ImageBuffer> pixels, std::string_view place);
    // The same for rows made on use (of their size), made only when the image is first used.
    static std::unique_ptr<ResourceBuffer> owing(std::shared_ptr<const RowsOnUse> rows, std::string_view place);
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    // (Re)makes the texture at the current size and format, optionally with initial pixels.
    void createTexture2D(const ImageBuffer* initialData = nullptr);
    // The same for pixels owed to the first use (uploadOnFirstUse): the texture is made, or taken
    // from the pool with stale texels, only when the image is first used on the GPU.
    void createTextureOnFirstUse();
    ShaderResourceView createShaderResourceView() {
        return shaderResourceView("Media::ResourceBuffer::createShaderResourceView");
    }
    RenderTargetView createRenderTargetView() {
        return renderTargetView("Media::ResourceBuffer::createRenderTargetView");
    }
    void release();

    // Clears the whole image to (value, value, value, value).
    void clearUav(float value);
    void clearRenderTarget(const float rgba[4]) { clear(rgba); }
    // Copies the rectangle (x, y, w, h) of the source to this image's origin, clipped to both.
    void copyRegion(const ResourceBuffer& source, int x, int y, int w, int h);
    std::unique_ptr<ResourceBuffer> clone() const;
    // The rectangle (x, y, w, h), which lies inside this image, as an image of its own. The copy
    // writes every texel, so a kept texture is not zeroed first: no clear pass per copy.
    std::unique_ptr<ResourceBuffer> copyOfRegion(int x, int y, int w, int h) const;
    // A w x h image, cleared, with this image's top-left corner placed at (x, y).
    std::unique_ptr<ResourceBuffer> createCroppedCopy(int w, int h, int x, int y) const;
    // A Cairo drawing surface laid over this image when its draw ends.
    std::unique_ptr<DrawSurface> getSurface() { return std::make_unique<DrawSurface>(*this); }
    std::shared_ptr<ImageBuffer> readImageBuffer() const { return readBack("Media::ResourceBuffer::readImageBuffer"); }

    // Work images alive in the process, so that a test can see every path of an effect hand its
    // image on or free it.
    static std::size_t liveCount();

private:
    // Counts one image from its construction to its destruction, also when a constructor throws.
    struct Counted {
        Counted();
        ~Counted();
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    };

    DxgiFormat textureFormat() const; // of the texture for the image's format
    bool canRender() const; // whether the texture of the image's format can be a render target
    void make(std::uint32_t width, std::uint32_t height, DxgiFormat format, const ImageBuffer* initialData);
    // The image as this work image's pixels (see the constructors); `held` holds it when given.
    void makeFromImage(const ImageBuffer& image, const YuvColorSetting& setting,
                       std::shared_ptr<const ImageBuffer> held);

    Counted counted_;
};

std::unique_ptr<ResourceBuffer> makeResourceBuffer(std::uint32_t width, std::uint32_t height, DxgiFormat format);

} // namespace Media
