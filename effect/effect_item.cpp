#include "effect/effect_item.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Effect {
namespace {

// The one text of each item name. Items are built on several threads while a project loads, so
// the names are kept in shards of their own locks, and each thread first looks among the names it
// already met, without a lock: a large project builds millions of items of a few hundred names.
// Never freed: items of static prototypes may outlive any other static.
const std::string& sharedName(std::string name) {
    thread_local std::unordered_map<std::string_view, const std::string*> seen; // views of the shared texts
    if (auto found = seen.find(name); found != seen.end()) return *found->second;
    struct Shard {
        std::mutex mutex;
        std::unordered_set<std::string> names;
    };
    constexpr std::size_t shardCount = 16;
    static Shard* const shards = new Shard[shardCount];
    Shard& shard = shards[std::hash<std::string>{}(name) % shardCount];
    const std::string* shared;
    {
        const std::lock_guard lock(shard.mutex);
        shared = &*shard.names.insert(std::move(name)).first;
    }
    seen.emplace(*shared, shared);
    return *shared;
}

} // namespace

std::shared_ptr<Component::EffectItemBaseControl> makeControl(ControlKind kind, const ControlPlace& place,
                                                              EffectItem& item) {
    if (!place.rows) return {};
    return place.rows->createRow(kind, place, item);
}

std::string expandItemFilePath(std::string_view path, std::string_view place) {
    std::string expanded = System::FileName::expandPath(path);
    if (expanded.find_first_of("\r\n") != std::string::npos)
        throw System::buildMessageException(place, "file path contains a line break.", expanded);
    return expanded;
}

EffectItem::EffectItem(ItemList* owner, ItemType typeCode, std::string name)
    : name(sharedName(std::move(name))), typeCode(typeCode) {
    if (owner) owner->push_back(this);
}

EffectItem::~EffectItem() = default;

void EffectItem::fromNumberText(std::string_view text) { fromString(text); }

void EffectItem::fromOldString(std::string_view text, std::string_view, std::string_view, bool) { fromString(text); }

std::shared_ptr<Component::EffectItemBaseControl> EffectItem::createControl(const ControlPlace&) { return {}; }

std::optional<std::string> EffectItem::getFilePath() const { return std::nullopt; }

void EffectItem::setFilePath(std::string_view) {
    throw System::buildMessageException("Effect::EffectItem::setFilePath", "not implement.");
}

} // namespace Effect
