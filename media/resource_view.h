#pragma once
// Views of a GPU image, as the draw calls take them: a texture as shader input, the target of a
// draw, or a storage image. Opaque: only media's own sources see the GPU object behind a view.
#include <cstdint>

namespace Media {

struct GlAccess;

template <typename Kind>
class ResourceView {
public:
    ResourceView() = default; // none: a slot given it is left empty
    explicit operator bool() const { return name_ != 0; }
    bool operator==(const ResourceView&) const = default;

private:
    explicit ResourceView(std::uint32_t name) : name_(name) {}
    std::uint32_t name_ = 0;
    friend struct GlAccess;
};

using ShaderResourceView = ResourceView<struct ShaderResourceKind>;
using RenderTargetView = ResourceView<struct RenderTargetKind>;
// A texture bound as a storage image that compute shaders load from and store to.
using UnorderedAccessView = ResourceView<struct UnorderedAccessKind>;

} // namespace Media
