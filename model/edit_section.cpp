/*
 * Opens and closes the sections through which the model is changed and read, all over one project
 * lock. An update section moves from begin, which resets it and takes the lock, through the
 * caller's changes and flags, to a single close routine that both endUpdateSection and the
 * destructor use. That routine works in two halves, model work under the lock and then hooks and
 * listeners without it, and collects failures instead of stopping at one. Read sections share the
 * lock and can be released early.
 */
#include "model/edit_section.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "model/first_failure.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"

namespace Edit {

UpdateSection::~UpdateSection() {
    if (!owner_) return;
    // Taken before the close, so that it describes how the scope was left.
    const bool unwinding = std::uncaught_exceptions() > 0;
    std::exception_ptr failure = owner_->closeUpdateSection(*this);
    // The failure is logged already; while an exception is under way, that one is what the user sees.
    if (failure && !unwinding) Event::EventService::postError(System::exceptionText(failure));
}

void setEffectChangeFlags(UpdateSection& section) {
    section.rebuildSetting = true;
    section.updateTimeWindow = true;
    section.updateColorWindow = true;
    section.updateTextWindow = true;
}

Scene& getSectionScene(const UpdateSection& section) {
    if (!section.scene) throw System::buildMessageException("Edit::getSectionScene", "the section has no scene.");
    return *section.scene;
}

ReadSection::~ReadSection() { release(); }

// Clearing the pointer makes a second call harmless. The scene handle stays, and endReadSection or
// the section's end drops it.
void ReadSection::release() noexcept {
    if (!lock) return;
    lock->unlock();
    lock = nullptr;
}

SectionOwner::SectionOwner(Event::EventService* eventService, Undo::UndoService* undoService)
    : eventService(eventService), undoService(undoService) {}

SectionOwner::~SectionOwner() = default;

// An open section is refused before anything in it is touched, because resetting it would lose the
// pointer to the lock it holds.
void SectionOwner::beginUpdateSection(UpdateSection& section) {
    if (section.owner_)
        throw System::buildMessageException("Edit::EditService::beginUpdateSection", "the section is already open.");
    if (sectionSeams.stopPlayback) sectionSeams.stopPlayback();
    section.eventService = eventService;
    section.scene = getCurrentScene();
    // The flags are cleared here because a closed section may be opened again. The scene number is
    // left as it is, since it counts only together with notifyScene.
    section.flushLayers = false;
    section.rebuildSetting = false;
    section.resetSections = false;
    section.refreshSettingValues = false;
    section.updateTimeWindow = false;
    section.updateColorWindow = false;
    section.updateTextWindow = false;
    section.notifyObject = false;
    section.notifyLayer = false;
    section.notifyScene = false;
    section.notifyFocus = false;
    section.notifyFrame = false;
    section.object.reset();
    section.commitUndo = false;
    section.lock = nullptr;
    try {
        projectLock.lockExclusive();
    } catch (...) {
        // Without an owner no close will run for this section, so the handle is dropped here.
        section.scene.reset();
        throw;
    }
    section.lock = &projectLock;
    // Set last, so that a section counts as open only while it really holds the lock.
    section.owner_ = this;
}

void SectionOwner::endUpdateSection(UpdateSection& section) {
    if (!section.owner_) return;
    if (std::exception_ptr failure = closeUpdateSection(section)) std::rethrow_exception(failure);
}

std::exception_ptr SectionOwner::closeUpdateSection(UpdateSection& section) noexcept {
    // Cleared first, so that the destructor does not close the section again when endUpdateSection
    // rethrows a failure.
    section.owner_ = nullptr;
    FirstFailure failures("Edit::EditService::endUpdateSection");
    Scene* scene = section.scene.get();

    if (section.lock) {
        if (section.flushLayers && scene) {
            failures.run([&] {
                scene->flushLayers();
                // A removed focus object cannot stay the focus.
                if (scene->focusObject && scene->focusObject->layer == -1) {
                    scene->focusObject.reset();
                    section.notifyFocus = true;
                }
            });
        }
        // Still under the lock and after the flush, so that the undo step is committed against the
        // flushed layers.
        if (section.commitUndo && undoService) failures.run([&] { undoService->commit(); });
        // Released before the hooks and listeners run, so that one of them can open a section of
        // its own without waiting for this one.
        section.lock->unlock();
        section.lock = nullptr;
    }

    if (section.resetSections) failures.call(sectionSeams.resetSettingSections);
    // A rebuild drops the panel's blocks, which leaves no values to refresh, so the refresh runs
    // only without it.
    if (section.rebuildSetting)
        failures.call(sectionSeams.rebuildSetting);
    else if (section.refreshSettingValues)
        failures.call(sectionSeams.refreshSettingValues);
    if (section.updateTimeWindow) failures.call(sectionSeams.updateTimeWindow);
    if (section.updateColorWindow) failures.call(sectionSeams.updateColorWindow);
    if (section.updateTextWindow) failures.call(sectionSeams.updateTextWindow);

    if (Event::EventService* events = section.eventService) {
        if (section.notifyObject) failures.run([&] { events->objectListeners.raise(section.object); });
        if (section.notifyLayer) failures.run([&] { events->layerListeners.raise(); });
        if (section.notifyScene) failures.run([&] { events->sceneListeners.raise(section.sceneNumber); });
        // Focus and frame as the scene holds them now, after the change.
        if (section.notifyFocus && scene)
            failures.run([&] {
                // A copy of the handle, so that a listener that moves the focus does not change
                // the argument under the others.
                const auto focus = scene->focusObject;
                events->focusListeners.raise(focus);
            });
        if (section.notifyFrame && scene) failures.run([&] { events->frameListeners.raise(scene->cursorFrame); });
    }

    section.object.reset();
    section.scene.reset();
    return failures.first();
}

void SectionOwner::beginReadSection(ReadSection& section) {
    // Lets a section that is still open be reused without holding the shared lock twice.
    section.release();
    section.eventService = eventService;
    // The current scene changes only inside edit sections, so it is read under the lock.
    projectLock.lockShared();
    section.lock = &projectLock;
    try {
        section.scene = getCurrentScene();
    } catch (...) {
        section.release();
        throw;
    }
}

void SectionOwner::endReadSection(ReadSection& section) {
    section.release();
    section.scene.reset();
}

} // namespace Edit
