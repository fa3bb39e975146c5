#pragma once
// The layers of a scene and the timeline objects on them. Each layer entry keeps its object list
// sorted by start frame after every flush, and an index of the layer-range controls on it.
// Look-ups of layer indexes outside the list answer from one shared empty entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System {
class IniFile;
}

namespace Edit {

class Group;
class GroupNumbering;
class Layer;
class Object;

// Layer indexes run from 0 to maxLayerIndex. Indexes come from project and exchange files, so the
// cap keeps a damaged file from making the model allocate billions of layer entries; operations
// handed an index outside 0 .. maxLayerIndex throw "layer index out of range.".
inline constexpr int maxLayerIndex = 9999;

// The range value that stands for "every following layer".
inline constexpr int unlimitedLayerRange = 1000000;

// One layer-range control object of a layer: its frames and the number of layers it governs.
struct LayerRangeEntry {
    int start = 0;
    int end = 0;
    int range = 0;
};

using ObjectList = std::vector<std::shared_ptr<Object>>;

class LayerEntry {
public:
    explicit LayerEntry(int number);

    ObjectList objects; // sorted by start and only of this layer after a flush
    bool sortNeeded = false;
    bool purgeNeeded = false;
    bool rangeIndexStale = false;
    std::shared_ptr<Layer> layer;
    std::vector<LayerRangeEntry> rangeIndex;
};

std::unique_ptr<LayerEntry> initLayerEntry(int number);

// Gives the entry a new default layer with the old number; the old record (which undo items may
// still hold) gets the number -1.
std::shared_ptr<Layer> renewLayer(LayerEntry& entry);

// First object whose end is not before the frame (the list end when none).
ObjectList::const_iterator lowerBoundLayerObjectByEnd(const LayerEntry& entry, int frame);
// Where a new object over a..b goes on the layer: behind every object that covers its start,
// keeping its length, and ending before the first object that starts after it. In 64 bits, so
// the caller checks the answer before placing anything.
std::pair<std::int64_t, std::int64_t> fitIntoLayer(const LayerEntry& entry, std::int64_t a, std::int64_t b);
// First object whose start is after the frame.
ObjectList::const_iterator upperBoundLayerObjectByStart(const LayerEntry& entry, int frame);
// The object overlapping a .. b nearest to its middle; with a = b = f the object covering f.
std::shared_ptr<Object> findNearestLayerObject(const LayerEntry& entry, int a, int b);

class LayerObjectManager {
public:
    LayerObjectManager();
    virtual ~LayerObjectManager();
    LayerObjectManager(const LayerObjectManager&) = delete;
    LayerObjectManager& operator=(const LayerObjectManager&) = delete;

    // The highest layer holding an object and the largest end frame, as of the last flush.
    int getLastLayer() const { return lastLayer_; }
    int getLastFrame() const { return lastFrame_; }
    int getLayerCount() const { return static_cast<int>(layers_.size()); }

    // The entry, or the shared empty entry when the index is negative or beyond the list.
    const LayerEntry& getLayerEntry(int index) const;
    // The entry for writing; throws "layer index out of range." outside the list.
    LayerEntry& layerEntryAt(int index);

    // Appends entries until the list holds index + 1 of them; nothing for a negative index.
    void extendLayers(int index);
    std::shared_ptr<Layer> insertLayer(int index, std::shared_ptr<Layer> layer = nullptr);
    // Empties the layer and moves it behind the last used layer; refuses (empty handle, nothing
    // changed) an index that is negative or beyond the last used layer.
    std::shared_ptr<Layer> deleteLayer(int index);
    bool moveLayer(int from, int to);
    void clearLayers();
    void flushLayers();

    // For every layer-range control on the layers below n overlapping a .. b that reaches layer n.
    void forEachLayerRangeObject(int layerCount, int first, int last,
                                 const std::function<void(int start, int end, bool last)>& callback) const;

    // A new object with the named effect and its default setting.
    std::shared_ptr<Object> createObject(const std::string& effectName, int layer, int start, int end);
    // A new object without effects.
    std::shared_ptr<Object> addObject(int layer, int start, int end);
    // Moves the object to another layer; it stays in the old list until the next flush.
    void setObjectLayer(const std::shared_ptr<Object>& object, int index);
    // Takes the object off its layer (layer -1); the next flush drops it from the list.
    void unsetObjectLayer(Object& object);

    // Lengths. Each keeps the object clear of its neighbours on its layer and marks the layer for
    // the next flush where the caller does not.

    // Sets the length without moving the other edge; nothing for an object with midpoints.
    void resizeObject(Object& object, int length, bool fromStart);
    // Stretches or shrinks the object from its start, scaling its midpoints.
    void changeObjectLength(Object& object, int length);
    // Changes the length of one section, moving every later point.
    void changeSectionLength(Object& object, int section, int length);

    // Reads one object section of a project or alias file and its effect sections into the layers.
    // A failing object leaves nothing behind.
    std::shared_ptr<Object> loadObjectIniFile(const System::IniFile& document, std::string_view section,
                                              GroupNumbering& numbering);
    // Reads one object section of an older exchange file ("layer", "start", "end" counted from 1)
    // and its effect sections; a failing object leaves nothing behind.
    std::shared_ptr<Object> loadObjectPvoFile(const System::IniFile& document, std::string_view section,
                                              GroupNumbering& numbering);
    // Takes a new object out of its layer list again (its layer becomes -1).
    // Alias placement: a new object over a..b on the layer, moved behind every object covering
    // a and shortened before the next one; the one object of an object alias ("frame" sets its
    // length, its midpoints must fit) or a new object with the effects of an effect alias. A
    // failure removes the object again.
    std::shared_ptr<Object> loadObjectAliasFile(const System::IniFile& document, int layer, int a, int b);
    std::shared_ptr<Object> loadObjectAliasFileEffect(const System::IniFile& document, int layer, int a, int b);
    void removeNewObject(const std::shared_ptr<Object>& object);

protected:
    int lastLayer_ = 0;
    int lastFrame_ = 0;
    std::vector<std::unique_ptr<LayerEntry>> layers_;

private:
    LayerEntry& placeNewObject(const std::shared_ptr<Object>& object, int layer, int start, int end, const char* place);
};

// The members of the group that stand on a layer of the scene.
ObjectList getGroupObjects(const Group& group, const LayerObjectManager& scene);

// Throws "layer index out of range." with the index as note unless 0 <= index <= maxLayerIndex.
void checkLayerIndex(int index, const char* place);

} // namespace Edit
