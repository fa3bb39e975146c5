#pragma once
// Internal to media: the GL objects behind media's public GPU types, for media's own sources and
// the tests of media's internals. Effect code draws through the public types alone.
#include "media/direct3d_service.h"
#include "media/render_state.h"
#include "media/resource_view.h"
#include "media/texture_image.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace Media {

struct GlFormat;

// A new single-sampled texture of the format, as images make them and the pool keeps them: its
// storage (zeroed by the driver) and the format's swizzle. Throws with the GL error.
Gl::Texture makeTexture2D(const GlFormat& entry, GLsizei texelWidth, GLsizei height, std::string_view place);
// Every texel of a texture of the format and size (in pixels) from a CPU image of that format.
void uploadImage(GLuint texture, const GlFormat& entry, std::uint32_t width, std::uint32_t height,
                 const ImageBuffer& image, std::string_view place);

struct GlAccess {
    template <typename Kind>
    static GLuint name(ResourceView<Kind> view) {
        return view.name_;
    }
    static ShaderResourceView shaderResourceView(GLuint texture) { return ShaderResourceView(texture); }
    static RenderTargetView renderTargetView(GLuint framebuffer) { return RenderTargetView(framebuffer); }
    static UnorderedAccessView unorderedAccessView(GLuint texture) { return UnorderedAccessView(texture); }
    static GLuint texture(const TextureImage& image) {
        image.settle();
        return image.texture_.get();
    }
    static Direct3DService& service(const TextureImage& image) { return image.service_; }
    // Gives the texture of one image, with its framebuffer and its shape, to another that has
    // none; the first is left without a texture.
    static void moveTexture(TextureImage& from, TextureImage& to) {
        to.width = from.width;
        to.height = from.height;
        to.format = from.format;
        to.samples = from.samples;
        to.texture_ = std::move(from.texture_);
        to.owesTexture_ = from.owesTexture_.exchange(false);
        to.framebuffer_ = std::move(from.framebuffer_);
        to.renderable_ = from.renderable_;
        to.generation_ = from.generation_;
        to.owesZero_ = from.owesZero_.exchange(false);
        to.zeroStale_ = std::exchange(from.zeroStale_, false);
        to.owesFill_ = from.owesFill_.exchange(false);
        std::copy(from.fillValue_, from.fillValue_ + 4, to.fillValue_);
        to.owedPixels_ = std::move(from.owedPixels_);
        to.owedRows_ = std::move(from.owedRows_);
        to.changeable_ = std::exchange(from.changeable_, nullptr);
        to.heldCopy_ = std::move(from.heldCopy_);
        to.holdsCopy_ = from.holdsCopy_.exchange(false);
        to.owesPixels_ = from.owesPixels_.exchange(false);
    }
    static GLuint sampler(const SamplerState& state) { return state.sampler_.get(); }
    static GLuint pipeline(const Direct3DService& service) { return service.pipelineObject_.get(); }
};

} // namespace Media
