#pragma once
// Tests-only stand-ins for classes of other subsystems that the effect framework only names:
// complete enough to be created, passed and destroyed by a test. The effect tests link no library
// that defines the real ones; work images and frames are the media library's own.
#include "effect/effect_item.h"
#include "effect/image_services.h"

namespace Effect {
class EffectBase;
}

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Component {
class EffectItemBaseControl {
public:
    explicit EffectItemBaseControl(Effect::EffectItem& item) : item(&item) {}
    Effect::EffectItem* item;
};
} // namespace Component

namespace Media {
class ResourceBuffer;
}

namespace Render {
// A request's temporary images by name.
class ResourceCache : public Effect::TemporaryImages {
public:
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name) override {
        auto found = images.find(name);
        return found == images.end() ? nullptr : found->second;
    }
    std::map<std::string, std::shared_ptr<Media::ResourceBuffer>> images;
};
} // namespace Render

namespace Edit {
class EditCommand {};
class Object {
public:
    int start = 0;
    int end = 0;
    std::vector<int> midpoints;
    std::vector<std::shared_ptr<Effect::EffectBase>> effects; // the chain, head first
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
