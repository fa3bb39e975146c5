#pragma once
// Detached copies of timeline objects (the edit clipboard, the objects of a multi-object alias),
// and pasting them onto a scene's layers without overlapping what stands there.
#include <memory>
#include <unordered_map>
#include <vector>

namespace Edit {

class Object;
class LayerObjectManager;
class SectionOwner;

class ObjectCopyList {
public:
    struct Bounds {
        int firstLayer = 0;
        int lastLayer = 0;
        int firstFrame = 0;
        int lastFrame = 0;
    };
    // The frames the copies of one layer cover together.
    struct Span {
        int firstStart = 0;
        int lastEnd = 0;
    };

    // Copies on no layer list, each keeping the layer, frames, midpoints, flags and group of the
    // object it was made from, with a copy of its effect chain.
    std::vector<std::shared_ptr<Object>> objects;
    Bounds bounds;
    std::unordered_map<int, Span> spans; // by layer index

    // Appends a copy of the object.
    void pushCopy(const Object& object);
    // Recomputes bounds and spans from the copies; an empty list gives bounds 0.
    void computeBounds();
    // True when every span, moved by the shifts, is free on its target layer of the scene;
    // otherwise moves the layer shift down by one and answers false.
    bool fitsAt(const LayerObjectManager& scene, int frameShift, int& layerShift) const;
};

// Pastes the list into the owner's current scene with its first layer on the given layer and its
// first frame at the given frame or, when that overlaps, at the first later frame where every
// layer is free. Returns the new objects in list order.
std::vector<std::shared_ptr<Object>> pasteObjectsAtFreePosition(SectionOwner& owner, ObjectCopyList& list, int layer,
                                                                int frame, bool focusFirst);
// Adds a copy of every listed object, moved by the shifts, to the current scene in one edit
// section and one undo step. Groups of the copies are mirrored by new groups. With focusFirst the
// first new object gets the focus. A failure still closes the section with what was pasted.
std::vector<std::shared_ptr<Object>> pasteObjects(SectionOwner& owner, ObjectCopyList& list, int layerShift,
                                                  int frameShift, bool focusFirst);

} // namespace Edit
