#pragma once
// The four shared stroke styles, each made on its first use:
// 0 dashes of 3 and gaps of 3 stroke widths; 1 dashed; 2 rounded caps and joins (text edges and
// rounded figures); 3 bevelled joins.
#include "media/com_resource.h"
#include "media/render_target.h"

#include <array>
#include <cstddef>

namespace Resource {

class StrokeStyleList {
public:
    static constexpr std::size_t count = 4;
    static constexpr std::size_t rounded = 2;

    StrokeStyleList();
    // The style at the index, made on first use.
    const Media::StrokeStyle* operator[](std::size_t index) { return entries_.at(index).createResource(); }
    Media::ComResource<Media::StrokeStyle>& entry(std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<Media::StrokeStyle>, count> entries_;
};

} // namespace Resource
