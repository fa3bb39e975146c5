#pragma once
// What an effect reads about the objects and scenes of its call. The owner of the call (the render
// section, or the model's edit path) fills it into the context or event it hands over, so effect
// code never asks a process-wide look-up: the model owns objects and scenes, the render engine
// owns placements, and both already hold them when they call.
#include "effect/object_frames.h"
#include "effect/scene_facts.h"

#include <memory>
#include <optional>
#include <string>

namespace Edit {
class Object;
class Scene;
class UpdateSection;
} // namespace Edit

namespace Effect {

class EffectBase;
class ImageCaches;
struct PlacementServices;
struct SectionPosition;

// The settings of the group "Edit" that effects read.
struct EditSettings {
    bool displayObjectCenterAnchor = false;
    bool displayObjectMovePoint = true;
    bool anchorObjectMoveSnap = true;
    bool fixedMovieTimeRange = false;
};

// The project model's read-only answers. Any thread, inside a read or edit section.
class ModelFacts {
public:
    virtual ~ModelFacts() = default;

    // An object's start, inclusive end and midpoints.
    virtual ObjectFrames framesOf(const Edit::Object& object) const = 0;
    // A scene's rate, number and length.
    virtual SceneFacts sceneOf(const Edit::Scene& scene) const = 0;
    // Where a frame and time lie among the object's midpoints.
    virtual void sectionAt(SectionPosition& section, const Edit::Object& object, int frame, double time) const = 0;
    // The scene of that number in the open project, or none.
    virtual std::optional<SceneFacts> findScene(int number) const = 0;
    // The scene an open edit section works on. Main thread, inside the section.
    virtual SceneFacts sectionScene(const Edit::UpdateSection& section) const = 0;
    // The scene's own information text (name, total time, video and audio), or none.
    virtual std::optional<std::string> sceneInfoText(int number) const = 0;
    // The frames per second that a rate and scale stand for, as the scene information shows them.
    virtual double getFrameRateValue(int rate, int scale) const = 0;
    virtual EditSettings getEditSettings() const = 0;
    // The scene's focus object is this one.
    virtual bool isFocusObject(const Edit::Scene& scene, const Edit::Object& object) const = 0;
    // The layer the object stands on is locked.
    virtual bool isLayerLocked(const Edit::Scene& scene, const Edit::Object& object) const = 0;
    // The object clips the objects below it.
    virtual bool isClippingObject(const Edit::Object& object) const = 0;
    // The shared handle of the effect in the object's chain, or none when it is not there.
    virtual std::shared_ptr<EffectBase> findEffect(const Edit::Object& object, const EffectBase& effect) const = 0;
    // The object's source effect (the first of its chain when that is a source), or none.
    virtual std::shared_ptr<EffectBase> getSourceEffect(const Edit::Object& object) const = 0;
};

// Carried by value in every context and event; the owners outlive every call they fill it for.
// A part left empty raises when asked, since a guessed rate or matrix would be wrong data; only
// the image caches may be missing, which loads no picture (the model's edit paths draw nothing).
struct EffectFacts {
    const ModelFacts* model = nullptr;
    const PlacementServices* placement = nullptr;
    // The image and movie-frame caches that the render engine reads pictures and scene frames
    // through; thread-safe, any render thread asks.
    ImageCaches* images = nullptr;

    ObjectFrames framesOf(const Edit::Object& object) const {
        return modelFacts("Effect::EffectFacts::framesOf").framesOf(object);
    }
    SceneFacts sceneOf(const Edit::Scene& scene) const {
        return modelFacts("Effect::EffectFacts::sceneOf").sceneOf(scene);
    }
    void sectionAt(SectionPosition& section, const Edit::Object& object, int frame, double time) const {
        modelFacts("Effect::EffectFacts::sectionAt").sectionAt(section, object, frame, time);
    }
    const ModelFacts& modelFacts(const char* place) const;
    const PlacementServices& placements(const char* place) const;
};

} // namespace Effect
