#pragma once

namespace Render {

// A rendered result that a caller keeps (a frame, an audio block); the effect context carries it
// as a scene change's source or as prepared input.
class PreInputBuffer {
public:
    virtual ~PreInputBuffer() = default;
};

} // namespace Render
