#pragma once
// The frame a scene renders into, with its helper images for 3D drawing (made on first use at the
// frame's size) and the lights that light effects add while the frame renders.
#include "media/resource_buffer.h"
#include "media/texture_image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {

class FrameFit;
class PixelShader;
class RenderBuffer;

// A frame read back for a CPU image whose conversion, when the format needs one on the CPU, is
// left for `image()`: that part takes no GPU lock, so another thread can do it while the GPU
// renders the next frame.
class FrameReadBack {
public:
    FrameReadBack() = default;
    // The image in the format it was read for (empty when the frame could not be read); converts
    // the texels read, the first time.
    std::shared_ptr<ImageBuffer> image();

private:
    friend class RenderBuffer;
    struct HandedOver;
    std::shared_ptr<ImageBuffer> image_;
    std::shared_ptr<const ImageBuffer> halves_; // 16-bit float texels still to become opaque bytes
    std::shared_ptr<const RowsOnUse> rows_; // the same texels still to be made, row by row
    std::shared_ptr<HandedOver> handedOver_; // a frame's texture still to be read
};

struct LightRecord {
    std::int32_t kind = 0; // 0 ambient, 1 parallel
    std::array<float, 3> direction{};
    std::array<float, 3> colour{};
    float factor = 0.0f;
};
static_assert(sizeof(LightRecord) == 32);

class RenderBuffer : public TextureImage {
public:
    RenderBuffer(); // empty, in the service's pixel format and sample description
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    // Sizes the frame, all zero; the same size keeps the texture, views and helper images. Another
    // size drops the helper images, which are made again at the new size when asked for. A
    // single-sampled frame's texture is made (or taken from the pool) by its first use on the GPU.
    void createTexture2D(std::uint32_t width, std::uint32_t height);
    // The same, for a caller that writes every pixel next: a kept texture from the pool keeps
    // whatever it held instead of being zeroed first.
    void createTextureToOverwrite(std::uint32_t width, std::uint32_t height);
    RenderTargetView createRenderTargetView() {
        return renderTargetView("Media::RenderBuffer::createRenderTargetView");
    }
    ShaderResourceView createShaderResourceView() {
        return shaderResourceView("Media::RenderBuffer::createShaderResourceView");
    }
    // The frame as a storage image for compute shaders, made on first use and kept while the
    // texture stays. A multisampled frame has none: that throws.
    UnorderedAccessView createUnorderedAccessView();

    // A work image in the pixel format holding the frame (resolved when multisampled). Without
    // `copyDirectly` the alpha is forced to 1, which needs the built-in opaque copy shader.
    std::unique_ptr<ResourceBuffer> createResourceBuffer(bool copyDirectly);
    // The same copy into a work image that the frame keeps for the next one, so that draws which
    // read what lies beneath (the blend modes) need no new frame-sized image each time. Valid until
    // the next copy or a new size.
    ResourceBuffer& copyToKeptBuffer();
    // Only the rectangle (clipped to the frame) is brought up to date, at its own place: enough
    // for a draw that reads no pixel outside it.
    ResourceBuffer& copyToKeptBuffer(int x, int y, int width, int height);
    std::shared_ptr<ImageBuffer> readImageBuffer();
    // Packs Y, U, V held in the first three 8-bit channels into YUY2 (U and V of each pair's first pixel).
    std::shared_ptr<ImageBuffer> readYuy2ImageBuffer();
    // A new CPU image in the format: YUY2 and 48-bit YC through the YUV conversion, 8-bit colour
    // straight (`straightAlpha`) or premultiplied, BGRX opaque, other formats copied.
    std::shared_ptr<ImageBuffer> createImageBuffer(DxgiFormat format, bool straightAlpha);
    // The same image in two steps: the read under the GPU lock here, and the CPU part of the
    // conversion in the answer's `image()`, the same bytes.
    FrameReadBack readForImageBuffer(DxgiFormat format, bool straightAlpha);
    // The same for a frame that is drawn no more: where reading threads read the frame, its
    // texture goes with the answer, whose `image()` reads it once the draws before are done, and
    // this thread goes on at once; the frame is then left without a texture.
    FrameReadBack handOverForImageBuffer(DxgiFormat format, bool straightAlpha);
    // The texels of a single-sampled 8-bit RGBA frame into a CPU image of its size (any pitch of
    // whole pixels), with no conversion; throws when the image does not fit. Under the GPU lock.
    void readEightBitInto(ImageBuffer& image);
    // The frame's colours as opaque blue-first bytes (B8G8R8X8) into a CPU image of its size (any
    // pitch of whole pixels): a single-sampled frame of 16-bit float texels is read as it is and
    // converted on the processor, the same bytes as the built-in opaque copy, which other frames
    // are drawn through. Throws when the image does not fit. Under the GPU lock.
    void readOpaqueInto(ImageBuffer& image);
    // The same colours drawn scaled down into a rectangle (see FrameFit) into a CPU image of the
    // fitted size: each band of frame rows read is fitted while it is in the cache, and the
    // whole frame is never written out. Throws when the fit is for another size or the image
    // does not fit it. Under the GPU lock.
    void readOpaqueFittedInto(ImageBuffer& image, const FrameFit& fit);
    // A single-sampled frame of the format and size, drawn from this one (resolved first when
    // multisampled) by a built-in shader. Under the GPU lock.
    std::unique_ptr<RenderBuffer> drawnCopy(DxgiFormat format, PixelShader& shader);

    ResourceBuffer& getDepthBuffer();
    ResourceBuffer& getDepthBuffer2();
    ResourceBuffer& getTempBuffer();
    ResourceBuffer& getFloatBuffer();
    ResourceBuffer& getFloatBuffer2();
    bool hasHelperImages() const;

    std::vector<LightRecord> lights;

private:
    // Whether an image in the format is read as 16-bit texels and made opaque bytes on the processor.
    bool readsOpaqueOnProcessor(DxgiFormat target) const;
    // The opaque blue-first copy of a single-sampled 16-bit float frame: read back as it is and
    // converted on the CPU, with the same bytes as the built-in opaque shader's copy gives.
    std::shared_ptr<ImageBuffer> readOpaqueBytes();
    void readOpaqueBytesInto(ImageBuffer& image);
    ResourceBuffer& helper(std::unique_ptr<ResourceBuffer>& slot, DxgiFormat format, const float clearValue[4]);
    void dropHelpers();
    void copyInto(ResourceBuffer& image, bool copyDirectly);
    void copyRegionInto(ResourceBuffer& image, int x, int y, int width, int height);

    std::unique_ptr<ResourceBuffer> depthBuffer_, depthBuffer2_, tempBuffer_, floatBuffer_, floatBuffer2_;
    std::unique_ptr<ResourceBuffer> keptCopy_;
    UnorderedAccessView unorderedAccess_;
    std::uint64_t unorderedAccessGeneration_ = 0; // the texture the view was made for
};

// A CPU image that another thread shows (the preview), guarded by its mutex.
struct CpuImageHolder {
    std::mutex mutex;
    std::shared_ptr<ImageBuffer> image;
};

// The frame as opaque blue-first 8-bit bytes (B8G8R8X8) in the holder's image, which takes the
// frame's size.
void copyRenderBufferToImage(CpuImageHolder& holder, RenderBuffer& frame);

// Before frames of this size are rendered and read for savers: makes ahead, on the threads that
// read frames and beside the render, what the first frames would otherwise make one after
// another on the rendering thread (each fresh page costs a fault, and the driver's first program
// link sets its compiler up): the reading threads' contexts, frame-sized textures from two of
// them for the service's pool, the memory of the first read and that set-up. Returns when done;
// run it on a thread of its own. Nothing where frames are not read on reading threads.
void prepareFrameRenders(std::uint32_t width, std::uint32_t height);

} // namespace Media
