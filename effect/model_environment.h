#pragma once
// What the effect framework asks the project model to do: the edits that media sources and anchors
// make inside the caller's edit section, what the main thread does outside any context (the menus'
// and setting dialogs' calls, which no context reaches), and the edit commands of the menus. What
// an effect reads about objects and scenes comes with its call (effect_facts.h).
// The project model builds on the framework, so it installs this at start-up; until then every
// request raises, since a dropped undo record would be wrong data.
#include "effect/effect_facts.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class EditCommand;
class Object;
class Scene;
class UpdateSection;
} // namespace Edit

namespace Effect {

class EffectBase;
class EffectMenuDefine;

class ModelEnvironment {
public:
    virtual ~ModelEnvironment() = default;

    // Main thread, inside the caller's edit section.
    // Undo records; each takes its before state at once, so it comes before the change.
    virtual void recordObjectUpdate(Edit::UpdateSection& section, Edit::Object& object) = 0;
    virtual void recordEffectUpdate(Edit::UpdateSection& section, const std::shared_ptr<EffectBase>& effect) = 0;
    // The effect's values changed: the setting panels re-read them and the object renders again.
    virtual void setChangeFlags(Edit::UpdateSection& section) = 0;
    // Sets the length of an object without midpoints, moving its start or end edge, kept clear of
    // its neighbours on the layer.
    virtual void resizeObject(Edit::UpdateSection& section, Edit::Object& object, int length, bool fromStart) = 0;
    // resizeObject to a length in frames, rounded and kept within the frames an int can count (its
    // start not before 0, its end not past the largest frame), recorded for undo first when asked;
    // `timing` is the object's frames before the change.
    void resizeObjectTo(Edit::UpdateSection& section, Edit::Object& object, const ObjectFrames& timing, double frames,
                        bool fromStart, bool record);
    // The preview renders again once the section closes.
    virtual void notifyObjects(Edit::UpdateSection& section) = 0;

    // Main thread, outside any edit section.
    // Moves the edit cursor of the current scene.
    virtual void setCurrentFrame(int frame) = 0;
    // The scene the preview shows, or none.
    virtual std::shared_ptr<Edit::Scene> getCurrentScene() = 0;
    // Runs the change inside an edit section of its own.
    virtual void runEditSection(const std::function<void(Edit::UpdateSection&)>& change) = 0;

    // The edit commands that the effect menus and alias entries run, main thread, outside any
    // section. Each raises "not implement." until the project model answers it.
    // A new object of the named effect at the layer and frame.
    virtual void createObject(const std::string& effectName, int layer, int frame);
    // Adds the named effect to the command's object next to the neighbour, replacing it when asked.
    virtual void setEffect(Edit::EditCommand& command, const std::string& effectName, EffectBase* neighbour,
                           bool replace);
    virtual void loadObjectAlias(const std::string& path, int layer, int frame);
    virtual void loadEffectAlias(Edit::EditCommand& command, const std::string& path, EffectBase* neighbour,
                                 bool replace);
    // The keys and values of one section of an ini file, in file order; empty when the section is
    // absent. Throws when the file cannot be read.
    virtual std::vector<std::pair<std::string, std::string>> readIniSection(const std::string& path,
                                                                            const std::string& section);
    // The menu definition registered under the effect name; throws when there is none.
    virtual EffectMenuDefine& findEffectDefine(const std::string& name);
};

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
void setModelEnvironment(ModelEnvironment* environment);
bool hasModelEnvironment();
// The installed environment; raises when none is installed.
ModelEnvironment& modelEdits(const char* place);
// The same for the edit commands of the menus, which raise "not implement." while none is installed.
ModelEnvironment& editCommandEnvironment(const char* place);

} // namespace Effect
