#pragma once
// The image of the object drawn just before, kept by each video worker for the previous-object
// source. The slot belongs to the video object thread; an object task names its worker's slot for
// the time it runs, and the source takes the image from there.
#include "effect/effect_base.h"

namespace Render {

class PreviousObjectScope {
public:
    explicit PreviousObjectScope(Effect::ImageHandle& slot);
    ~PreviousObjectScope();
    PreviousObjectScope(const PreviousObjectScope&) = delete;
    PreviousObjectScope& operator=(const PreviousObjectScope&) = delete;

private:
    Effect::ImageHandle* outer_;
};

// The image of the previous object, leaving the slot empty; none outside an object task.
Effect::ImageHandle takePreviousObjectImage();

} // namespace Render
