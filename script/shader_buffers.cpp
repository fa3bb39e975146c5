/*
 * Lets a resource image or a render frame serve alike as render target, shader input, compute
 * output or snapshot: each wrapper passes the request to the image it wraps.
 */
#include "script/shader_buffers.h"

#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"

namespace Media {

ShaderBufferInstance::~ShaderBufferInstance() = default;

// Each call takes a fresh snapshot and replaces the previous one, so the view shows the contents
// as they are now, apart from later drawing. The member keeps the copy after the call.
ShaderResourceView ShaderBufferInstance::getShaderResourceViewCopy() {
    snapshot_ = makeSnapshot();
    return snapshot_->createShaderResourceView();
}

// The pointer must not be null, since image_ is bound by dereferencing it.
ShaderResourceBuffer::ShaderResourceBuffer(std::shared_ptr<ResourceBuffer> image)
    : shared_(std::move(image)), image_(*shared_) {}

// This form takes no ownership, so the caller's image must outlive the buffer.
ShaderResourceBuffer::ShaderResourceBuffer(ResourceBuffer& image) : image_(image) {}

void ShaderResourceBuffer::setRenderTarget() { Direct3DService::get().setRenderTarget(image_); }

ShaderResourceView ShaderResourceBuffer::getShaderResourceView() { return image_.createShaderResourceView(); }

void ShaderResourceBuffer::setUnorderedAccessView(unsigned unit) {
    Direct3DService::get().setComputeUnorderedAccessView(unit, image_);
}

const TextureImage* ShaderResourceBuffer::getBuffer() const { return &image_; }

// A whole-texture GPU copy into a new work image of the service's format.
std::unique_ptr<ResourceBuffer> ShaderResourceBuffer::makeSnapshot() { return image_.clone(); }

void ShaderRenderBuffer::setRenderTarget() { Direct3DService::get().setRenderTarget(frame_); }

ShaderResourceView ShaderRenderBuffer::getShaderResourceView() { return frame_.createShaderResourceView(); }

void ShaderRenderBuffer::setUnorderedAccessView(unsigned unit) {
    Direct3DService::get().setComputeUnorderedAccessView(unit, frame_);
}

const TextureImage* ShaderRenderBuffer::getBuffer() const { return &frame_; }

// Copied as it is, a multisampled frame resolved.
std::unique_ptr<ResourceBuffer> ShaderRenderBuffer::makeSnapshot() { return frame_.createResourceBuffer(true); }

} // namespace Media
