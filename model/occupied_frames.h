#pragma once
// The frames each layer of each scene covers so far while a file is read. Objects of one layer
// must not overlap: the layer look-ups rely on the order by start being the order by end.
#include <iterator>
#include <map>
#include <memory_resource>
#include <utility>

namespace Edit {

class Scene;

class OccupiedFrames {
public:
    // Claims start .. end on the layer; false when that overlaps a claimed range.
    bool claim(const Scene* scene, int layer, int start, int end) {
        auto& ranges = occupied_[{scene, layer}];
        auto next = ranges.upper_bound(start);
        if (next != ranges.end() && next->first <= end) return false;
        if (next != ranges.begin() && std::prev(next)->second >= start) return false;
        ranges.emplace_hint(next, start, end);
        return true;
    }

private:
    // The ranges of a large file come and go with the reading in a few large blocks, instead of a
    // node each among the objects read, which would leave the heap pitted with free nodes.
    std::pmr::monotonic_buffer_resource memory_;
    std::pmr::map<std::pair<const Scene*, int>, std::pmr::map<int, int>> occupied_{&memory_};
};

} // namespace Edit
