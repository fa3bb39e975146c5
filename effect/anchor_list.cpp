#include "effect/anchor_list.h"

namespace Anchor {

AnchorItem::AnchorItem(int kind, std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                       int index, std::uint32_t flags)
    : kind(kind), object(std::move(object)), effect(std::move(effect)), index(index), flags(flags) {
    owner = this->effect.get();
}

bool AnchorItem::isSameAnchor(const AnchorItem& other) const {
    return object == other.object && effect == other.effect && index == other.index && flags == other.flags;
}

AnchorItem& AnchorList::append(int kind, std::shared_ptr<Edit::Object> object,
                               std::shared_ptr<Effect::EffectBase> effect, int index, std::uint32_t flags) {
    return items_.emplace_back(kind, std::move(object), std::move(effect), index, flags);
}

AnchorItem& AnchorList::emptyItem() {
    // One per thread: adders run on several render threads, and whatever they write into it is
    // never read, so each thread may scribble on its own.
    thread_local AnchorItem item;
    return item;
}

} // namespace Anchor
