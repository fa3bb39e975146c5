#include "media/render_buffer.h"

#include "foundation/exception.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/internal/gl_access.h"
#include "platform/gl/gl_calls.h"

#include <algorithm>
#include <cstring>

namespace Media {
namespace {

constexpr float farDepth[4] = {1e10f, 1e10f, 1e10f, 1e10f};
constexpr float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float noNormal[4] = {0.0f, 0.0f, 0.0f, -1.0f};

} // namespace

RenderBuffer::RenderBuffer() : TextureImage(Direct3DService::Get()) {
    format = service_.pixelFormat;
    samples = service_.sampleDesc.count;
}

RenderBuffer::~RenderBuffer() {
    auto lock = service_.lock();
    dropHelpers();
    lights.clear();
    releaseTexture();
}

void RenderBuffer::createTexture2D(std::uint32_t newWidth, std::uint32_t newHeight) {
    if (newWidth == width && newHeight == height && (hasTexture() || newWidth == 0 || newHeight == 0)) {
        return;
    }
    auto lock = service_.lock();
    dropHelpers();
    allocateCleared(newWidth, newHeight, format, samples, true, "Media::RenderBuffer::createTexture2D");
}

void RenderBuffer::createTextureToOverwrite(std::uint32_t newWidth, std::uint32_t newHeight) {
    if (newWidth == width && newHeight == height && (hasTexture() || newWidth == 0 || newHeight == 0)) {
        return;
    }
    auto lock = service_.lock();
    dropHelpers();
    allocate(newWidth, newHeight, format, samples, true, "Media::RenderBuffer::createTextureToOverwrite");
}

void RenderBuffer::dropHelpers() {
    keptCopy_.reset();
    depthBuffer_.reset();
    depthBuffer2_.reset();
    tempBuffer_.reset();
    floatBuffer_.reset();
    floatBuffer2_.reset();
}

bool RenderBuffer::hasHelperImages() const {
    return depthBuffer_ || depthBuffer2_ || tempBuffer_ || floatBuffer_ || floatBuffer2_;
}

ResourceBuffer& RenderBuffer::helper(std::unique_ptr<ResourceBuffer>& slot, DxgiFormat helperFormat,
                                     const float clearValue[4]) {
    if (!slot) {
        slot = makeResourceBuffer(width, height, helperFormat);
        slot->clear(clearValue);
    }
    return *slot;
}

ResourceBuffer& RenderBuffer::getDepthBuffer() { return helper(depthBuffer_, DxgiFormat::R32Float, farDepth); }
ResourceBuffer& RenderBuffer::getDepthBuffer2() { return helper(depthBuffer2_, DxgiFormat::R32Float, farDepth); }
ResourceBuffer& RenderBuffer::getTempBuffer() { return helper(tempBuffer_, format, transparent); }
ResourceBuffer& RenderBuffer::getFloatBuffer() { return helper(floatBuffer_, DxgiFormat::R16G16B16A16Float, noNormal); }
ResourceBuffer& RenderBuffer::getFloatBuffer2() {
    return helper(floatBuffer2_, DxgiFormat::R16G16B16A16Float, noNormal);
}

std::unique_ptr<ResourceBuffer> RenderBuffer::createResourceBuffer(bool copyDirectly) {
    auto lock = service_.lock();
    auto image = makeResourceBuffer(width, height, service_.pixelFormat);
    copyInto(*image, copyDirectly);
    return image;
}

ResourceBuffer& RenderBuffer::copyToKeptBuffer() {
    return copyToKeptBuffer(0, 0, static_cast<int>(width), static_cast<int>(height));
}

ResourceBuffer& RenderBuffer::copyToKeptBuffer(int x, int y, int regionWidth, int regionHeight) {
    auto lock = service_.lock();
    if (!keptCopy_) keptCopy_ = makeResourceBuffer(width, height, service_.pixelFormat);
    copyRegionInto(*keptCopy_, x, y, regionWidth, regionHeight);
    return *keptCopy_;
}

void RenderBuffer::copyRegionInto(ResourceBuffer& image, int x, int y, int regionWidth, int regionHeight) {
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + regionWidth, static_cast<int>(width));
    const int bottom = std::min(y + regionHeight, static_cast<int>(height));
    if (!hasTexture() || right <= left || bottom <= top) return;
    if (samples > 1) {
        GLuint target = GlAccess::name(image.createRenderTargetView());
        glBlitNamedFramebuffer(GlAccess::name(createRenderTargetView()), target, left, top, right, bottom, left, top,
                               right, bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        Gl::checkError("glBlitNamedFramebuffer", "Media::RenderBuffer::copyToKeptBuffer");
        return;
    }
    glCopyImageSubData(GlAccess::texture(*this), GL_TEXTURE_2D, 0, left, top, 0, GlAccess::texture(image),
                       GL_TEXTURE_2D, 0, left, top, 0, right - left, bottom - top, 1);
}

void RenderBuffer::copyInto(ResourceBuffer& image, bool copyDirectly) {
    if (!hasTexture()) {
        return;
    }
    if (samples > 1) {
        GLuint target = GlAccess::name(image.createRenderTargetView());
        glBlitNamedFramebuffer(GlAccess::name(createRenderTargetView()), target, 0, 0, static_cast<GLint>(width),
                               static_cast<GLint>(height), 0, 0, static_cast<GLint>(width), static_cast<GLint>(height),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        Gl::checkError("glBlitNamedFramebuffer", "Media::RenderBuffer::createResourceBuffer");
        return;
    }
    if (!copyDirectly) {
        // Colour kept, alpha forced to 1.
        DrawResources::Get().shaders.image(Shader::Opaque).drawFromRenderBuffer(image, *this);
        return;
    }
    glCopyImageSubData(GlAccess::texture(*this), GL_TEXTURE_2D, 0, 0, 0, 0, GlAccess::texture(image), GL_TEXTURE_2D, 0,
                       0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1);
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImageBuffer() {
    constexpr const char* place = "Media::RenderBuffer::readImageBuffer";
    if (samples > 1) {
        auto resolved = createResourceBuffer(true);
        auto image = resolved->readBack(place);
        image->format = format;
        return image;
    }
    return readBack(place);
}

std::shared_ptr<ImageBuffer> RenderBuffer::readYuy2ImageBuffer() {
    auto source = readImageBuffer();
    auto packed = ImageBuffer::create(DxgiFormat::Yuy2, width, height);
    // An odd last pixel has no partner: its luma is repeated rather than read from the padding.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source->row(y);
        std::uint8_t* out = packed->row(y);
        for (std::uint32_t x = 0; x < width; x += 2) {
            const std::uint8_t* first = in + x * 4;
            std::uint8_t secondY = x + 1 < width ? in[(x + 1) * 4] : first[0];
            out[x * 2 + 0] = first[0];
            out[x * 2 + 1] = first[1];
            out[x * 2 + 2] = secondY;
            out[x * 2 + 3] = first[2];
        }
    }
    return packed;
}

} // namespace Media
