#pragma once
// The named edit commands of the menus, context menus and shortcut keys. Each works on the edit
// service's current scene: it gathers its targets (the selection in selection order, else the
// focus object when it stands on a layer), asks its dialog, writes one INFO line, and changes the
// model in one edit section that records one undo step. A command without targets does nothing.
// Dialogs are answered before the section opens, so no lock is held while the user answers.
// No state is kept between calls. Main thread only.
#include "foundation/ini_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect

namespace Undo {
class UndoService;
}

namespace Edit {

class EditService;
class Object;
class ObjectCopyList;
class Scene;
class UpdateSection;

class EditCommand {
public:
    using ObjectList = std::vector<std::shared_ptr<Object>>;
    // Runs inside the section of createObject once the new object exists.
    using ObjectCallback = std::function<void(const std::shared_ptr<Object>& object, UpdateSection& section)>;

    // Bound to one object where a caller acts on it (a context menu, an effect alias); may be empty.
    explicit EditCommand(EditService& edit, std::shared_ptr<Object> object = nullptr);

    EditService& edit;
    std::shared_ptr<Object> object;

    // Objects: delete, split, cut, trim, copy, paste, duplicate, separate audio.
    void deleteObject();
    void splitObject(int frame);
    // Cuts the part inside the frame range when one is set, else whole objects; closeGaps moves
    // what follows on their layers to the left.
    void cutObject(bool closeGaps);
    // Keeps of every target crossing the frame range only the part inside it.
    void trimObject();
    void copyObject();
    void pasteObject(int layer, int frame);
    // At the mouse over the timeline, else at the cursor frame on the first free layers.
    void pasteObject();
    void duplicateObject();
    void separateAudioObject();
    bool canSplitObject(int frame) const;
    bool canSeparateAudioObject() const;

    // Objects, midpoints, lengths, gaps and groups.
    void createObject(const std::string& effectName, int layer, int frame, const ObjectCallback& callback = {});
    void createSection(const std::shared_ptr<Object>& target, int frame);
    void createSection(int frame);
    void deleteSection(const std::shared_ptr<Object>& target, int point);
    void deleteSection(int frame);
    void removeObjectLeftGap();
    void insertNullFrame(int frame);
    void changeObjectLength();
    void changeSectionLength(const std::shared_ptr<Object>& target, int section);
    // Spaces the midpoints evenly over the object (offset i becomes ((i + 1)·N) / (k + 1)); one undo step.
    void changeSectionSpaceEvenly(const std::shared_ptr<Object>& target);
    void setGroup();
    void clearGroup();
    // A new scene shaped like the media file with one object showing it; false when the file is
    // not supported (the user is told) or the scene dialog was cancelled.
    bool createSceneObjectFromFile(const std::string& path);
    // Hands the file to the new object's source; what the timeline and preview use for dropped files.
    static ObjectCallback makeFileAssigner(const std::string& path);

    // "set effect": adds the named effect to the bound object next to the neighbour (a new filter
    // goes directly behind it), and with replace takes the neighbour out; one undo step.
    void setEffect(const std::string& effectName, Effect::EffectBase* neighbour, bool replace);

    // Aliases in %Alias%. Saving asks for the name and folder label in the alias dialog (again
    // while the name cannot be a file name or an existing alias is not to be overwritten), writes
    // the file atomically and lists the aliases anew; nothing in the model changes.
    // The selection, else the focus object on a layer; one object is saved with its frames.
    void saveObjectAlias();
    // One object without its frames (from the object setting panel).
    void saveSingleObjectAlias(const std::shared_ptr<Object>& target);
    void saveEffectAlias(Effect::EffectBase& effect);
    // Places the objects of an object alias, or a new object with the effects of an effect alias,
    // at the layer and frame. A failure places nothing and posts "エイリアスの読み込みに失敗しました".
    void loadObjectAlias(const std::string& path, int layer, int frame);
    // Adds the effects of an effect alias to the bound object behind the anchor, which goes with
    // replace; one undo step. A failure posts the same message.
    void loadEffectAlias(const std::string& path, Effect::EffectBase* anchor, bool replace);

    // Effect switches. With Ctrl held and the clicked object among the targets, every target;
    // otherwise the clicked object alone.
    void setEnableSelectedObject(const std::shared_ptr<Object>& clicked, bool enable);
    void setLockSelectedObject(const std::shared_ptr<Object>& clicked, bool lock);
    // The source (or control) of each object, or every effect of a filter object.
    void setEnableObject(const ObjectList& objects, bool enable);
    // Every effect of each object.
    void setLockObject(const ObjectList& objects, bool lock);

    // The switches of the object setting panel's blocks, on the bound object: one log line and one
    // undo step each. Enable and lock refresh the panel in place; clipping and camera target, which
    // exclude each other, rebuild it. Lock on a source locks its output too.
    void setEnableEffect(const std::shared_ptr<Effect::EffectBase>& effect, bool enable);
    void setLockEffect(const std::shared_ptr<Effect::EffectBase>& effect, bool lock);
    void setEnableClippingObject(bool enable);
    void setEnableCameraObject(bool enable);
    // Takes the effect out of the bound object's chain; one undo step.
    void removeEffect(const std::shared_ptr<Effect::EffectBase>& effect);

    // Movements of a numeric item of the object; each acts on the item's linked group (X, Y, Z of
    // a position) or on the item alone. The same movement again writes the log line only.
    void setMovement(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item, const std::string& name);
    // Flips the option bit of the members whose bit equals the item's before the change.
    void toggleMovementFlag(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item, std::uint32_t bit);
    void setMovementSettings(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item,
                             const std::vector<double>& parameters);
    // Asks for the first movement parameter in the input-number dialog.
    void editMovementSettings(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item);

    // View options of the preview: a log line, and the value stored with the render settings
    // inside a section that renders the preview again; no undo step.
    void setCameraGrid(bool enable);
    void setCameraFreeView(bool enable);
    void setVisibleClippingObjectView(bool enable);
    void setVisibleLevelMeter(bool enable);

    // Every selected layer-range control below the highest selected layer reaches that layer.
    // Only with such a control and at least two objects selected; no log line.
    void adjustLayerRange();
    bool canAdjustLayerRange() const;

    // The part cutters of a range cut and a trim: they split the object at the points, keep some
    // parts on its layer and move the others into the clipboard. A failed split leaves the object
    // as it was.
    void cutObjectMiddle(UpdateSection& section, const std::shared_ptr<Object>& target, int a, int b);
    void keepObjectMiddle(UpdateSection& section, const std::shared_ptr<Object>& target, int a, int b);
    void cutObjectTail(UpdateSection& section, const std::shared_ptr<Object>& target, int x);
    void cutObjectHead(UpdateSection& section, const std::shared_ptr<Object>& target, int x);
    // Moves every object on the layers of the copies left by the frames the copies took there.
    void closeCutGaps(UpdateSection& section, const ObjectCopyList& cut);

private:
    struct FrameSpan {
        int first;
        int last;
    };

    Scene& scene() const;
    Undo::UndoService& undo() const;
    ObjectList getTargets() const;
    // Opens the section and begins its undo step.
    void begin(UpdateSection& section);
    // The same for a command that removes, moves or resizes objects; answers the section's scene.
    Scene& beginFrameChange(UpdateSection& section);
    void cutRangeObject(bool closeGaps, const ObjectList& targets);
    void cutParts(UpdateSection& section, const std::shared_ptr<Object>& target, const std::vector<int>& points,
                  const std::vector<bool>& keep, std::size_t focus);
    // Records and takes the object off its layer; the section's flush drops it from the list.
    void removeObject(Scene& scene, const std::shared_ptr<Object>& target);
    // Moves every object of the layer left by the total length of the spans that end before it
    // ends; the spans hold no object (already removed, or gaps). The layer's list must be flushed.
    void shiftLayerObjectsLeft(Scene& scene, int layer, std::vector<FrameSpan>& spans);
    // Clears the scene's frame range as the timeline's range setter does.
    void clearFrameRange(Scene& scene);
    // The frame-length dialog; false when cancelled or when no dialog exists.
    bool askFrameLength(const char* title, int& frames) const;
    // Asks for an alias name that can be saved under; false when cancelled. Answers the path.
    bool askAliasPath(const std::string& title, const std::string& extension, std::string& path, std::string& name,
                      std::string& label) const;
    // Writes the alias through `write`, tells a failure, and lists the aliases anew.
    void writeAlias(const std::string& path, const std::string& name, const std::string& label,
                    const std::function<void(System::IniFile::Save&)>& write) const;
    void setViewOption(const char* key, bool enable);
    // Opens a section on the bound object for a change of its chain with one undo step that
    // records the chain; answers the chain's handle of the effect (none when it is not there).
    std::shared_ptr<Effect::EffectBase> beginChainChange(UpdateSection& section, Effect::EffectBase* effect);
    // Records and changes the first count(object) effects of every object, in one section.
    void switchEffects(const ObjectList& objects, const std::function<std::size_t(const Object&)>& count,
                       const std::function<void(Effect::EffectBase&)>& change);
    // Every target with Ctrl held when the clicked object is one of them, else the clicked one.
    ObjectList getSwitchTargets(const std::shared_ptr<Object>& clicked) const;
    // Opens a section on the object with one undo step that records its midpoints and items.
    void beginItemChange(UpdateSection& section, const std::shared_ptr<Object>& target);
};

} // namespace Edit
