#pragma once
// One image in the input or output list of a script's shader: a work image (the object image, a
// cache image) or the frame. Each binds its image as the render target, as shader input or as a
// storage image, and makes a snapshot copy for a shader that reads the image it writes.
#include "media/resource_view.h"

#include <memory>
#include <vector>

namespace Media {

class RenderBuffer;
class ResourceBuffer;
class TextureImage;

class ShaderBufferInstance {
public:
    virtual ~ShaderBufferInstance();
    ShaderBufferInstance(const ShaderBufferInstance&) = delete;
    ShaderBufferInstance& operator=(const ShaderBufferInstance&) = delete;

    // The image as the only render target, with a viewport of its whole size.
    virtual void setRenderTarget() = 0;
    virtual ShaderResourceView getShaderResourceView() = 0;
    // The image as the storage image at the unit, in its own format.
    virtual void setUnorderedAccessView(unsigned unit) = 0;
    // A fresh snapshot copy of the image (replacing the previous one) as shader input.
    ShaderResourceView getShaderResourceViewCopy();
    // Which image is wrapped.
    virtual const TextureImage* getBuffer() const = 0;

protected:
    ShaderBufferInstance() = default;
    virtual std::unique_ptr<ResourceBuffer> makeSnapshot() = 0;

    std::unique_ptr<ResourceBuffer> snapshot_;
};

// A work image; the wrapper shares it, so that a cache that evicts it meanwhile cannot free it.
class ShaderResourceBuffer : public ShaderBufferInstance {
public:
    explicit ShaderResourceBuffer(std::shared_ptr<ResourceBuffer> image);
    // The object image, which the running script owns for longer than the wrapper lives.
    explicit ShaderResourceBuffer(ResourceBuffer& image);
    void setRenderTarget() override;
    ShaderResourceView getShaderResourceView() override;
    void setUnorderedAccessView(unsigned unit) override;
    const TextureImage* getBuffer() const override;

private:
    std::unique_ptr<ResourceBuffer> makeSnapshot() override;

    std::shared_ptr<ResourceBuffer> shared_;
    ResourceBuffer& image_;
};

// The frame of the render.
class ShaderRenderBuffer : public ShaderBufferInstance {
public:
    explicit ShaderRenderBuffer(RenderBuffer& frame) : frame_(frame) {}
    void setRenderTarget() override;
    ShaderResourceView getShaderResourceView() override;
    void setUnorderedAccessView(unsigned unit) override;
    const TextureImage* getBuffer() const override;

private:
    std::unique_ptr<ResourceBuffer> makeSnapshot() override;

    RenderBuffer& frame_;
};

using ShaderBufferList = std::vector<std::unique_ptr<ShaderBufferInstance>>;

} // namespace Media
