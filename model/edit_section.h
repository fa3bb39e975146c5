#pragma once
// Edit and read sections over the project lock. Every change of the model runs in an edit
// section: opening it stops playback and takes the lock exclusively; the caller changes the model
// and sets the section's flags for the kinds of change it made; closing it flushes the touched
// layers and commits the undo step under the lock, releases the lock, and only then announces the
// flagged changes to the panels and the listener lists. Render tasks read the model in read
// sections, which take the same lock shared.
#include "model/project_lock.h"

#include <exception>
#include <functional>
#include <memory>

namespace Event {
class EventService;
}
namespace Undo {
class UndoService;
}

namespace Edit {

class Object;
class Scene;
class SectionOwner;

// One open edit section, on the caller's stack for the span of one change. Leaving the scope
// closes a section that is still open, also when an exception leaves it; such a close cannot throw,
// so it logs its failures (and shows them when no exception is under way). Close with
// SectionOwner::endUpdateSection to receive them.
class UpdateSection {
public:
    UpdateSection() = default;
    ~UpdateSection();
    UpdateSection(const UpdateSection&) = delete;
    UpdateSection& operator=(const UpdateSection&) = delete;

    bool isOpen() const { return owner_ != nullptr; }

    Event::EventService* eventService = nullptr; // whose listener lists the close calls
    std::shared_ptr<Scene> scene; // the current scene at opening, kept until the close
    bool flushLayers = false; // objects were added, removed, moved or resized
    bool rebuildSetting = false; // the effect chain changed: the setting panel drops its blocks
    bool resetSections = false; // midpoints or length changed: the panel recounts its sections
    bool refreshSettingValues = false; // the panel re-reads enable, lock and values of its blocks
    bool updateTimeWindow = false;
    bool updateColorWindow = false;
    bool updateTextWindow = false;
    bool notifyObject = false;
    bool notifyLayer = false;
    bool notifyScene = false;
    bool notifyFocus = false;
    bool notifyFrame = false;
    std::shared_ptr<Object> object; // argument of the object listeners; empty: any object
    int sceneNumber = 0; // argument of the scene listeners, read only with notifyScene
    bool commitUndo = false; // commit the pending undo step at close
    ProjectLock* lock = nullptr; // the held lock; null once released

private:
    friend class SectionOwner;
    SectionOwner* owner_ = nullptr; // who closes the section; null once closed
};

// The flags of a change of an effect chain or of effect values: the setting panel rebuilds its
// blocks and the time, colour and text windows re-read their targets.
void setEffectChangeFlags(UpdateSection& section);
// The section's scene; throws when the section has none.
Scene& getSectionScene(const UpdateSection& section);

// One open read section. Leaving the scope releases what is still held.
class ReadSection {
public:
    ReadSection() = default;
    ~ReadSection();
    ReadSection(const ReadSection&) = delete;
    ReadSection& operator=(const ReadSection&) = delete;

    // Releases the shared lock now, if still held (a render task before its completion callback).
    void release() noexcept;

    Event::EventService* eventService = nullptr;
    std::shared_ptr<Scene> scene; // the current scene at opening
    ProjectLock* lock = nullptr; // held shared; null once released
};

// How the close reaches the player and the panels. Each hook is empty until its subsystem
// installs it, and an empty hook is skipped (start-up, headless runs, a panel not built).
struct SectionSeams {
    std::function<void()> stopPlayback; // the movie player's stop, cursor not kept
    std::function<void()> resetSettingSections; // the setting panel forgets its section count
    std::function<void()> rebuildSetting; // the setting panel drops its effect blocks
    std::function<void()> refreshSettingValues; // enable, lock and control values of its blocks
    std::function<void()> updateTimeWindow; // the time-control window re-reads or drops its target
    std::function<void()> updateColorWindow; // the colour window reloads its colour item
    std::function<void()> updateTextWindow; // the text window re-reads or drops its target
};

// The owner of the project lock; it opens and closes every section over it. The edit service
// derives from it and answers the current scene. Edit sections are opened on the main thread
// only, read sections on any thread.
class SectionOwner {
public:
    SectionOwner(Event::EventService* eventService, Undo::UndoService* undoService);
    virtual ~SectionOwner();
    SectionOwner(const SectionOwner&) = delete;
    SectionOwner& operator=(const SectionOwner&) = delete;

    // The scene that a section opened now refers to. Read sections ask for it while they hold the
    // lock shared, so the owner changes it only inside an edit section.
    virtual std::shared_ptr<Scene> getCurrentScene() const = 0;

    // Stops playback, fills the section (every flag clear) and takes the lock exclusively.
    void beginUpdateSection(UpdateSection& section);
    // Under the lock: flush, focus check, undo commit; then release and announce. Every step runs
    // even when an earlier one failed; the lock is always released, and the first failure is
    // thrown once the close is complete. Closing a closed section does nothing.
    void endUpdateSection(UpdateSection& section);
    // Takes the lock shared and fills the section. Does not stop playback.
    void beginReadSection(ReadSection& section);
    // Releases the lock if still held and drops the scene handle.
    void endReadSection(ReadSection& section);

    Event::EventService* eventService;
    Undo::UndoService* undoService;
    SectionSeams sectionSeams;
    ProjectLock projectLock;

private:
    friend class UpdateSection;
    // The close without throwing: the first failure, or none.
    std::exception_ptr closeUpdateSection(UpdateSection& section) noexcept;
};

} // namespace Edit
