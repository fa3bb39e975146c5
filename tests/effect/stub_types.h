#pragma once
// Tests-only stand-ins for classes of other subsystems that the effect framework only names:
// complete enough to be created, passed and destroyed by a test. The effect tests link no library
// that defines the real ones.
#include "effect/effect_item.h"

#include <vector>

namespace Component {
class EffectItemBaseControl {
public:
    explicit EffectItemBaseControl(Effect::EffectItem& item) : item(&item) {}
    Effect::EffectItem* item;
};
} // namespace Component

namespace Media {
class ResourceBuffer {
public:
    explicit ResourceBuffer(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~ResourceBuffer() {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};
class AudioBuffer {};
class RenderBuffer {};
} // namespace Media

namespace Anchor {
class AnchorEvent {};
} // namespace Anchor

namespace Edit {
class EditCommand {};
class Object {
public:
    int start = 0;
    int end = 0;
    std::vector<int> midpoints;
};
class Scene {
public:
    int number = 0;
    int rate = 30;
    int scale = 1;
    int lastFrame = 0;
};
class UpdateSection {
public:
    Scene* scene = nullptr;
};
} // namespace Edit
