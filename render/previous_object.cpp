#include "render/previous_object.h"

#include "media/resource_buffer.h"

namespace Render {
namespace {
thread_local PreviousImage* currentSlot = nullptr;
} // namespace

PreviousObjectScope::PreviousObjectScope(PreviousImage& slot) : outer_(currentSlot) { currentSlot = &slot; }

PreviousObjectScope::~PreviousObjectScope() { currentSlot = outer_; }

Effect::ImageHandle takePreviousObjectImage() {
    if (!currentSlot) return nullptr;
    if (currentSlot->owned) return std::move(currentSlot->owned);
    // A kept image stays as it is for later frames: the taker gets a copy it may change.
    Effect::ImageHandle copy = currentSlot->kept ? currentSlot->kept->clone() : nullptr;
    currentSlot->kept.reset();
    return copy;
}

} // namespace Render
