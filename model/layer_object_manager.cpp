/*
 * Keeps the layers of a scene as a growing list of entries, each with its objects, a layer record
 * and an index of its layer-range controls. Placing or moving an object writes its layer at once
 * but only raises purge, sort or stale flags on the entries; flushLayers then settles the lists
 * and works out the last layer and frame. The searches by frame halve the list, so they need a
 * flush first and objects that do not overlap.
 */
#include "model/layer_object_manager.h"

#include "foundation/exception.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/object.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace Edit {

namespace {

const LayerEntry& emptyLayerEntry() {
    static const LayerEntry entry(-1);
    return entry;
}

// Moves the objects of an entry that stood at `from` to the index `to`. Objects still listed but
// already moved elsewhere keep their layer; the next flush purges them.
void renumberObjects(LayerEntry& entry, int from, int to) {
    for (auto& object : entry.objects)
        if (object->layer == from) object->layer = to;
}

} // namespace

void checkLayerIndex(int index, const char* place) {
    if (index < 0 || index > maxLayerIndex)
        throw System::buildFormattedException(place, "layer index out of range.", "layer=%d (0 to %d)", index,
                                              maxLayerIndex);
}

LayerEntry::LayerEntry(int number) : layer(std::make_shared<Layer>()) { layer->number = number; }

std::unique_ptr<LayerEntry> initLayerEntry(int number) { return std::make_unique<LayerEntry>(number); }

std::shared_ptr<Layer> renewLayer(LayerEntry& entry) {
    auto renewed = std::make_shared<Layer>();
    renewed->number = entry.layer->number;
    entry.layer->number = -1;
    entry.layer = renewed;
    return renewed;
}

ObjectList::const_iterator lowerBoundLayerObjectByEnd(const LayerEntry& entry, int frame) {
    // Halving works only while the ends ascend along the list, which sorted starts give as long as
    // no two objects overlap.
    return std::partition_point(entry.objects.begin(), entry.objects.end(),
                                [frame](const std::shared_ptr<Object>& object) { return object->end < frame; });
}

// Each covering object pushes the span to the frame behind it. With objects at 0..9, 10..19 and
// 30..39, a span 5..24 moves by 5 to 10..29, then by 10 to 20..39, and is cut to 20..29 before the
// last. An object starting exactly at a counts as covering.
std::pair<std::int64_t, std::int64_t> fitIntoLayer(const LayerEntry& entry, std::int64_t a, std::int64_t b) {
    for (auto it = lowerBoundLayerObjectByEnd(entry, static_cast<int>(std::clamp<std::int64_t>(a, INT_MIN, INT_MAX)));
         it != entry.objects.end(); ++it) {
        const Object& other = **it;
        if (other.start > a) {
            if (b >= other.start) b = other.start - 1;
            break;
        }
        const std::int64_t shift = other.end - a + 1;
        a += shift;
        b += shift;
    }
    return {a, b};
}

ObjectList::const_iterator upperBoundLayerObjectByStart(const LayerEntry& entry, int frame) {
    return std::partition_point(entry.objects.begin(), entry.objects.end(),
                                [frame](const std::shared_ptr<Object>& object) { return object->start <= frame; });
}

// Distance runs from the middle to the nearer edge of an object, and the earlier object wins a
// tie. For 10..20 the middle is 15, so an object 14..30 at distance 1 beats one at 0..12 at
// distance 3.
std::shared_ptr<Object> findNearestLayerObject(const LayerEntry& entry, int a, int b) {
    const std::int64_t middle = (static_cast<std::int64_t>(a) + b) / 2;
    std::shared_ptr<Object> nearest;
    std::int64_t nearestDistance = 0;
    for (auto it = lowerBoundLayerObjectByEnd(entry, a); it != entry.objects.end() && (*it)->start <= b; ++it) {
        const std::int64_t distance = std::min(std::llabs((*it)->start - middle), std::llabs((*it)->end - middle));
        if (!nearest || distance < nearestDistance) {
            nearest = *it;
            nearestDistance = distance;
        }
    }
    return nearest;
}

LayerObjectManager::LayerObjectManager() { layers_.push_back(initLayerEntry(0)); }

LayerObjectManager::~LayerObjectManager() = default;

const LayerEntry& LayerObjectManager::getLayerEntry(int index) const {
    if (index < 0 || index >= getLayerCount()) return emptyLayerEntry();
    return *layers_[index];
}

LayerEntry& LayerObjectManager::layerEntryAt(int index) {
    if (index < 0 || index >= getLayerCount())
        throw System::buildFormattedException("Edit::LayerObjectManager::layerEntryAt", "layer index out of range.",
                                              "layer=%d (0 to %d)", index, getLayerCount() - 1);
    return *layers_[index];
}

void LayerObjectManager::extendLayers(int index) {
    if (index < 0) return;
    // Checked before the loop, so an index above the cap throws with nothing appended.
    checkLayerIndex(index, "Edit::LayerObjectManager::extendLayers");
    while (getLayerCount() <= index) layers_.push_back(initLayerEntry(getLayerCount()));
}

std::shared_ptr<Layer> LayerObjectManager::insertLayer(int index, std::shared_ptr<Layer> layer) {
    // Inserting shifts every used layer down by one, which must not push one past the cap.
    int k = lastLayer_ + 1;
    extendLayers(k);
    // With last layer 3 and index 1, the spare entry 4 travels to 1 and the layers 1 to 3 become 2
    // to 4. When the move is refused, as for a negative index or one beyond the list, the new
    // layer stays at k.
    if (moveLayer(k, index)) k = index;
    LayerEntry& entry = *layers_[k];
    if (layer) {
        entry.layer = std::move(layer);
        entry.layer->number = k;
    } else {
        // The spare entry may still carry a name or flags of its own, so a plain insertion starts
        // from a fresh record.
        renewLayer(entry);
    }
    return entry.layer;
}

std::shared_ptr<Layer> LayerObjectManager::deleteLayer(int index) {
    // Beyond the last used layer the move below would go backwards and shift the (empty, possibly
    // named) layers in between down instead of up, so such an index is refused.
    if (index < 0 || index > lastLayer_ || index >= getLayerCount()) return nullptr;
    LayerEntry& emptied = *layers_[index];
    for (auto& object : emptied.objects)
        if (object->layer == index) object->layer = -1;
    emptied.objects.clear();
    emptied.rangeIndex.clear();
    emptied.rangeIndexStale = false;
    int position = index;
    // The move answers false when the index already is the last used layer; the entry is then
    // renewed where it stands. lastLayer_ itself changes only at the next flush.
    if (moveLayer(index, lastLayer_)) position = lastLayer_;
    return renewLayer(*layers_[position]);
}

bool LayerObjectManager::moveLayer(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= getLayerCount() || to >= getLayerCount()) return false;
    const int step = from < to ? 1 : -1;
    // Swapping neighbours step by step keeps the order of the layers passed: moving 1 to 3 turns
    // A, B, C at 1 to 3 into B, C, A.
    for (int i = from; i != to; i += step) {
        const int j = i + step;
        LayerEntry& a = *layers_[i];
        LayerEntry& b = *layers_[j];
        renumberObjects(a, i, j);
        renumberObjects(b, j, i);
        // The records trade numbers because they travel with their entries, and each number must
        // match the new index.
        std::swap(a.layer->number, b.layer->number);
        std::swap(layers_[i], layers_[j]);
    }
    return true;
}

void LayerObjectManager::clearLayers() {
    for (auto& entry : layers_)
        for (auto& object : entry->objects) object->layer = -1;
    layers_.clear();
    layers_.push_back(initLayerEntry(0));
    flushLayers();
}

// The order of the steps matters: the purge keeps moved objects out of the range index, and the
// sort must precede reading the last frame, since the back of the list holds the largest end only
// when sorted and free of overlaps.
void LayerObjectManager::flushLayers() {
    lastLayer_ = 0;
    lastFrame_ = 0;
    for (int i = 0; i < getLayerCount(); ++i) {
        LayerEntry& entry = *layers_[i];
        if (entry.purgeNeeded) {
            std::erase_if(entry.objects, [i](const std::shared_ptr<Object>& object) { return object->layer != i; });
            entry.purgeNeeded = false;
        }
        if (entry.sortNeeded) {
            std::sort(
                entry.objects.begin(), entry.objects.end(),
                [](const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) { return a->start < b->start; });
            entry.sortNeeded = false;
        }
        if (entry.rangeIndexStale) {
            entry.rangeIndex.clear();
            for (const auto& object : entry.objects) {
                if (!object->hasLayerRange) continue;
                int range = object->getLayerRangeValue();
                if (range == 0) range = unlimitedLayerRange;
                entry.rangeIndex.push_back({object->start, object->end, range});
            }
            entry.rangeIndexStale = false;
        }
        if (!entry.objects.empty()) {
            lastLayer_ = i;
            lastFrame_ = std::max(lastFrame_, entry.objects.back()->end);
        }
    }
}

void LayerObjectManager::forEachLayerRangeObject(int layerCount, int first, int last,
                                                 const std::function<void(int, int, bool)>& callback) const {
    const int count = std::min(layerCount, getLayerCount());
    for (int i = 0; i < count; ++i) {
        for (const auto& element : layers_[i]->rangeIndex) {
            if (element.end < first || element.start > last) continue;
            // A control on layer 2 with range 3 has reach 5: it governs layers 3 to 5, so a query
            // for layer 4 gets the flag false, layer 5 gets true and layer 6 gets no call.
            const std::int64_t reach = static_cast<std::int64_t>(i) + element.range;
            if (reach < layerCount) continue;
            callback(element.start, element.end, reach == layerCount);
        }
    }
}

LayerEntry& LayerObjectManager::placeNewObject(const std::shared_ptr<Object>& object, int layer, int start, int end,
                                               const char* place) {
    // extendLayers ignores a negative index, so it is refused here, with the caller's place in the
    // message.
    checkLayerIndex(layer, place);
    extendLayers(layer);
    LayerEntry& entry = *layers_[layer];
    object->layer = layer;
    object->start = start;
    object->end = end;
    entry.objects.push_back(object);
    entry.sortNeeded = true;
    return entry;
}

std::shared_ptr<Object> LayerObjectManager::createObject(const std::string& effectName, int layer, int start, int end) {
    auto object = std::make_shared<Object>();
    LayerEntry& entry = placeNewObject(object, layer, start, end, "Edit::LayerObjectManager::createObject");
    // The object is already listed at this point, so a failing effect must take it out again;
    // layers appended for it stay.
    try {
        object->addEffectByName(effectName);
    } catch (...) {
        removeNewObject(object);
        throw;
    }
    if (object->hasLayerRange) entry.rangeIndexStale = true;
    return object;
}

std::shared_ptr<Object> LayerObjectManager::addObject(int layer, int start, int end) {
    auto object = std::make_shared<Object>();
    LayerEntry& entry = placeNewObject(object, layer, start, end, "Edit::LayerObjectManager::addObject");
    entry.rangeIndexStale = true;
    return object;
}

void LayerObjectManager::removeNewObject(const std::shared_ptr<Object>& object) {
    if (object->layer < 0 || object->layer >= getLayerCount()) return;
    auto& list = layers_[object->layer]->objects;
    // A new object was appended last, so the search from the back ends at once.
    auto found = std::find(list.rbegin(), list.rend(), object);
    // The base of a reverse iterator lies one past its element, so the step is needed to erase the
    // object itself.
    if (found != list.rend()) list.erase(std::next(found).base());
    object->layer = -1;
}

void LayerObjectManager::setObjectLayer(const std::shared_ptr<Object>& object, int index) {
    // The index is checked before the object is touched, so a refused one leaves it on its old
    // layer.
    checkLayerIndex(index, "Edit::LayerObjectManager::setObjectLayer");
    extendLayers(index);
    // Must run while the object still names its old layer, whose entry gets the purge flag; the
    // new index then replaces the -1.
    unsetObjectLayer(*object);
    object->layer = index;
    LayerEntry& entry = *layers_[index];
    entry.sortNeeded = true;
    if (object->hasLayerRange) entry.rangeIndexStale = true;
    // An object moved back to a list that still holds it (or "moved" to its own layer) must not be
    // listed twice: the purge keeps every copy whose layer matches.
    if (std::find(entry.objects.begin(), entry.objects.end(), object) == entry.objects.end())
        entry.objects.push_back(object);
}

void LayerObjectManager::unsetObjectLayer(Object& object) {
    if (object.layer >= 0 && object.layer < getLayerCount()) {
        LayerEntry& entry = *layers_[object.layer];
        entry.purgeNeeded = true;
        if (object.hasLayerRange) entry.rangeIndexStale = true;
    }
    object.layer = -1;
}

ObjectList getGroupObjects(const Group& group, const LayerObjectManager& scene) {
    ObjectList found;
    // The set holds plain pointers, so each member's shared handle is found through the object
    // covering its start frame on its layer. This relies on a flushed list, and the order of the
    // result is that of the unordered set.
    for (Object* member : group.members) {
        if (member->layer == -1) continue;
        if (auto object = findNearestLayerObject(scene.getLayerEntry(member->layer), member->start, member->start))
            found.push_back(std::move(object));
    }
    return found;
}

} // namespace Edit
