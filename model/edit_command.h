#pragma once
// The named edit commands of the menus, context menus and shortcut keys. Each works on the edit
// service's current scene: it gathers its targets (the selection in selection order, else the
// focus object when it stands on a layer), asks its dialog, writes one INFO line, and changes the
// model in one edit section that records one undo step. A command without targets does nothing.
// Dialogs are answered before the section opens, so no lock is held while the user answers.
// No state is kept between calls. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    void setGroup();
    void clearGroup();
    // A new scene shaped like the media file with one object showing it; false when the file is
    // not supported (the user is told) or the scene dialog was cancelled.
    bool createSceneObjectFromFile(const std::string& path);
    // Hands the file to the new object's source; what the timeline and preview use for dropped files.
    static ObjectCallback makeFileAssigner(const std::string& path);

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
    using ObjectList = std::vector<std::shared_ptr<Object>>;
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
};

} // namespace Edit
