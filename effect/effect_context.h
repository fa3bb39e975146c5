#pragma once
// The records handed to the effect operations: where a time lies among an object's midpoints, the
// placement of an object, the per-object processing record of the video and audio renders, and
// the edit-event record. Each carries the facts of its call (effect/effect_facts.h).
#include "effect/effect_facts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Edit {
class Scene;
class Object;
class UpdateSection;
} // namespace Edit
namespace Media {
class RenderBuffer;
class AudioBuffer;
class SamplerState;
class VertexList;
} // namespace Media
namespace Anchor {
class AnchorList;
}
namespace Render {
class AudioRenderingBuffer;
class PreInputBuffer;
} // namespace Render

namespace Effect {

class EffectBase;
class EffectItem;
class TemporaryImages;
struct PlacementServices;

// Where a time lies among an object's midpoints.
struct SectionPosition {
    int index = 0; // midpoint offsets at or below frame - object start
    int count = 1; // midpoints + 1
    double offset = 0.0; // time minus the frame of the section's first point
    int length = 1; // frames from the section's first point to its last, at least 1
    double position = 0.0; // 0 at the object's first frame, 1 at its last
};

// The placement of an object. The defaults are those of a new request.
struct ObjectTransformContext {
    float x = 0, y = 0, z = 0; // pixels from the frame centre
    float rotationX = 0, rotationY = 0, rotationZ = 0; // degrees
    float zoomX = 1, zoomY = 1, zoomZ = 1; // 1 = 100 %
    float centerX = 0, centerY = 0, centerZ = 0; // rotation and zoom centre from the image centre, pixels
    float alpha = 1;
    float gloss = 0.7f;
    int blendMode = 0; // 0 to 23, 0 normal
    const Media::SamplerState* sampler = nullptr; // replaces the default sampler when set
    bool hideBackFace = false;
    int orientation = 0; // 0 standard, 3 faces the camera
    Media::RenderBuffer* target = nullptr;
    std::shared_ptr<Edit::Object> cameraControl;
    std::shared_ptr<Edit::Object> groupControl;

    // World x view-projection (4 x 4 floats in rows): where the object's points land on the
    // screen; the render engine orders camera-governed objects by the depth of the origin.
    std::array<float, 16> transformToScreen(const PlacementServices& placements) const;
};

using ObjectList = std::vector<std::shared_ptr<Edit::Object>>;

// The members that the video and the audio forms of the record share. Copies share the handles.
struct EffectContextCommon {
    // What the effects read about objects, scenes and placements; filled by the render section.
    EffectFacts facts;
    Edit::Scene* scene = nullptr;
    int layer = 0;
    int frame = 0;
    double time = 0.0; // time-control effects and anchor sampling set frame to its integer part
    // Frames added to time where a source finds its media position (a scene change's previous
    // picture renders the frame before its start shifted by this); set to 0 whenever time is
    // moved for sampling.
    int frameOffset = 0;
    // Frames the object's own time counts from inside it (a text character's delay); the fade-in
    // waits for them.
    int startOffset = 0;
    std::array<int, 3> extra{}; // copied with the frame part; the render engine sets the second to 1
    std::shared_ptr<Edit::Object> object;
    SectionPosition section;
    // The object itself first, then the filter objects that act on it, then its group controls.
    std::shared_ptr<ObjectList> objectList;

    // Takes the object and recomputes the section position; nothing when it is the current object.
    void setObject(const std::shared_ptr<Edit::Object>& newObject);
    // The frames of the context's object, and the facts of its scene.
    ObjectFrames objectFrames() const { return facts.framesOf(*object); }
    SceneFacts sceneFacts() const { return facts.sceneOf(*scene); }
};

// One per object being processed by the video render; each object task works on its own copy.
struct EffectContext : EffectContextCommon {
    ObjectTransformContext transform;
    // Quads drawn instead of the object rectangle, of any of the four vertex kinds (the coloured
    // ones sample no image); none for the rectangle.
    std::shared_ptr<Media::VertexList> vertexList;
    Anchor::AnchorList* anchorList = nullptr; // only when the request collects preview anchors
    TemporaryImages* resourceCache = nullptr; // the request's named work images
    // A scene's sound rendered for this object: asked for in prefetchVideo on the coordinating
    // thread, waited for in inputVideo on the object thread.
    std::shared_ptr<Render::AudioRenderingBuffer> preparedAudio;
    // A scene change's previous picture, rendered on the coordinating thread in its prefetchVideo
    // and filled by the object tasks queued ahead of its own.
    std::shared_ptr<Render::PreInputBuffer> sceneChangeSource;
    bool offscreen = false;
    bool anchorsDone = false;
    bool keepPlacement = false; // the output keeps rotation, centre, zoom and aspect out of the placement
    bool keepPosition = false; // the output keeps its coordinates out of the placement
    bool cameraAnchorsPending = true;
    bool clippingSwitchPending = true;
};

// The audio render's form of the record.
struct AudioEffectContext : EffectContextCommon {
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    Media::AudioBuffer* mix = nullptr; // the scene's mix buffer of the block
    std::shared_ptr<Edit::Object> groupAudioControl;
    std::int64_t objectSample = 0; // the block's first sample counted from the object's start
    std::int64_t sceneSample = 0; // the block's first sample in the scene
    int sampleCount = 0;
};

// What happened, in an edit event.
namespace EditEventKind {
inline constexpr int ItemChanged = 1; // detail: the item
inline constexpr int FileArrived = 2; // detail: the path
inline constexpr int FramesChanged = 3; // detail: the object's state before the change
inline constexpr int StartChanged = 4; // detail: the former start frame
inline constexpr int EndChanged = 5; // detail: the former end frame
inline constexpr int AudioSeparated = 6; // detail: the audio track index
inline constexpr int ShowMediaInfo = 100; // no detail
} // namespace EditEventKind

struct EditEvent {
    using Detail = std::variant<std::monostate, EffectItem*, std::string, const Edit::Object*, int>;

    int kind = 0;
    // What the effect reads about objects and scenes; filled by the edit path that sends the event.
    EffectFacts facts;
    Edit::UpdateSection* section = nullptr; // the open edit section
    Edit::Object* object = nullptr;
    std::shared_ptr<EffectBase> effect;
    Detail detail;
};

} // namespace Effect
