#pragma once
// The image of the object drawn just before, kept by each video worker for the previous-object
// source. The slot belongs to the video object thread; an object task names its worker's slot for
// the time it runs, and the source takes the image from there.
#include "effect/effect_base.h"
#include "media/resource_buffer.h"

#include <cstddef>
#include <memory>

namespace Render {

// The image as the object task left it: its own, or one the worker keeps between frames, which
// is copied only when a source takes it.
struct PreviousImage {
    Effect::ImageHandle owned;
    std::shared_ptr<const Media::ResourceBuffer> kept;

    explicit operator bool() const { return owned || kept; }
    bool operator==(std::nullptr_t) const { return !owned && !kept; }
    void reset() {
        owned.reset();
        kept.reset();
    }
};

class PreviousObjectScope {
public:
    explicit PreviousObjectScope(PreviousImage& slot);
    ~PreviousObjectScope();
    PreviousObjectScope(const PreviousObjectScope&) = delete;
    PreviousObjectScope& operator=(const PreviousObjectScope&) = delete;

private:
    PreviousImage* outer_;
};

// The image of the previous object, leaving the slot empty; none outside an object task.
Effect::ImageHandle takePreviousObjectImage();

} // namespace Render
