#pragma once
// The shared blend, rasterizer and sampler states of all GPU drawing, named by their index. Each
// entry is made on its first use; a list's constructor only gives every entry its generator.
#include "media/com_resource.h"
#include "media/render_state.h"

#include <array>
#include <cstddef>

namespace Shader {

template <typename T, std::size_t N>
class StateList {
public:
    static constexpr std::size_t count = N;
    // The state at the index, made on first use.
    const T* operator[](std::size_t index) { return entries_.at(index).createResource(); }
    Media::ComResource<T>& entry(std::size_t index) { return entries_.at(index); }

protected:
    std::array<Media::ComResource<T>, N> entries_;
};

// 0 linear border, 1 linear clamp, 2 linear wrap, 3 linear mirror, 4 linear mirror across and
// border down, 5 point border, 6 point clamp. Border colour (0, 0, 0, 0).
class SamplerStateList : public StateList<Media::SamplerState, 7> {
public:
    SamplerStateList();
};

// 0 premultiplied over, 3 replace (blending off), 4-6 mix by the second source's alpha, 17 add,
// 15 maximum, 19 and 20 mix by the blend factor; see the table in the source.
class BlendStateList : public StateList<Media::BlendState, 21> {
public:
    BlendStateList();
};

// 0 solid without culling, 1 solid culling back faces, 2 wireframe.
class RasterizerStateList : public StateList<Media::RasterizerState, 3> {
public:
    RasterizerStateList();
};

} // namespace Shader
