#pragma once
// The owner of the project being edited: the project and its current scene, the project lock and
// the sections over it, the recent-project and backup histories, the group "Edit"; the project
// lifecycle (new, open, save, save as, resume at start and exit, backup after an unhandled
// exception), the scene lifecycle (switch, create, rename, set up, delete), the cursor frame and
// focus object of the current scene, and the selection primitives the panels call.
// Main thread only; render tasks reach the model through read sections.
#include "foundation/main_ini.h"
#include "model/edit_config.h"
#include "model/edit_seams.h"
#include "model/edit_section.h"
#include "model/file_history.h"
#include "model/object_copy_list.h"
#include "model/project.h"
#include "model/project_file_access.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Edit {

// The scenes that a scene or media parameter may choose: every scene but the root and scene n.
std::function<bool(const std::shared_ptr<Scene>&)> sceneChoiceFilter(int number);

// One entry of an object context menu: its text, whether it can be chosen, and what it runs. The
// window's menu class turns the entries into its items.
struct ContextMenuEntry {
    std::string label; // empty for a separator
    bool enabled = true;
    std::function<void()> action;
};

class EditService : public SectionOwner {
    // First, so that it outlives the group "Edit", which saves into it when destroyed.
    Setting::MainIniReference mainIni_;

public:
    // Loads the group "Edit" and both histories and makes scene 0 current without notifying.
    // Without file access the project file reader and writer are used.
    EditService(Event::EventService* eventService, Undo::UndoService* undoService,
                std::unique_ptr<ProjectFileAccess> files = nullptr);
    // Saves the project history, stops the backup timer, writes the group back.
    ~EditService() override;

    std::shared_ptr<Scene> getCurrentScene() const override { return currentScene_; }

    // The resume file and the filter of the save dialog.
    static constexpr const char* resumeFile = "%AppData%/resume.lmp2";
    static const System::FileFilter& projectFileFilter();

    // Current scene, frame and focus.
    // Switches the current scene (made when absent) and the undo history; callers hold a section.
    void setCurrentScene(int number);
    // The same in its own section, announced to the scene listeners.
    void updateScene(int number);
    void setCurrentFrame(int frame);
    void notifyCursorFrame();
    // Moves the cursor by a step typed as text ("5f", "1.5"); direction +1 or -1. False (nothing
    // changed, nobody called) when the text does not read.
    bool moveFrameByText(std::string_view text, int direction);
    void setFocusObject(const std::shared_ptr<Object>& object);
    // The cursor to a time asked in the frame-length dialog (default: the cursor frame), or to the
    // next or previous point of the focus object. No log line, no undo step.
    void moveCursorToTime();
    void moveCursorToNextSection();
    void moveCursorToPrevSection();
    // The layer's name, or "Layer" and the index + 1.
    std::string getLayerName(int index) const;

    // Selection of the current scene.
    bool selectObject(const std::shared_ptr<Object>& object, bool notify);
    void clearSelection(bool notify);
    void addSelectObject(Window::WindowMouse* control, const std::shared_ptr<Object>& object, bool withGroup);
    void clearSelectionByClick(Window::WindowMouse* control);

    // Scenes.
    bool createScene(const std::string& name, int width, int height, int rate, int scale, int audioRate);
    bool createSceneFromCurrent();
    void renameScene(int number);
    void settingScene(int number);
    void deleteScene(int number);
    // Makes a new current scene from an older exchange file (.pvo); false, with the scenes as
    // they were and the user told, when the file does not read.
    bool importSceneFile(const std::string& path);
    // Exchanges the display orders of two scenes (the scene list's drag) in an edit section and
    // marks the project modified, so that the order is saved; no undo step, no listener.
    void swapSceneOrder(Scene& first, Scene& second);

    // Project lifecycle.
    bool confirmDiscardProject();
    void resetProject();
    bool createProject();
    // False when nothing was loaded; then the current project and its path stay as they were.
    bool loadProject(const std::string& path, bool confirm, bool remember);
    // False when the file could not be written (the user is told; the history is unchanged).
    bool saveProject(const std::string& path, bool silent);
    bool saveProjectAs();
    bool saveCurrentProject();

    // Start, exit and failure.
    void onStart();
    void onExit();
    std::string processCommandLine();
    // The message loop ended by an exception with this text: box, exception backup, no resume.
    void applicationException(const std::string& text);
    // The entries the timeline, the object list and the preview append to their object context
    // menus: cut, copy, paste, delete, duplicate; group and ungroup; the layer-range adjustment
    // and a separator, only with a selected layer-range control among two or more selected.
    void buildEditMenu(std::vector<ContextMenuEntry>& menu);
    void buildGroupMenu(std::vector<ContextMenuEntry>& menu);
    void buildLayerRangeMenu(std::vector<ContextMenuEntry>& menu);
    // The scene items of the scene's context menus: new, delete (not scene 0), a separator, rename
    // and settings.
    void buildSceneMenu(const Scene& scene, std::vector<ContextMenuEntry>& menu);

    // The history maxima from the group (clamped to 0 .. 50), both lists trimmed, the backup
    // timer started or stopped. At start and after the backup settings dialog.
    void applyHistorySettings();
    bool isExceptionExit() const { return exceptionExit_; }

    // The project has changes that no save to its own path holds.
    bool isModified() const;

    EditConfig config;
    Project project;
    // The objects last copied or cut, or the parts last trimmed off.
    ObjectCopyList clipboard;
    ProjectHistory projectHistory;
    BackupHistory backupHistory;
    EditSeams seams;
    // The arguments to search for a project instead of the process's own (tests).
    std::optional<std::vector<std::string>> arguments;

    // An OK/Cancel warning (Cancel when nobody answers), and an error box; both translate the text.
    bool askOkCancel(const std::string& text) const;
    // The text through the "Message" table, then the detail after a blank line.
    void showError(const std::string& text, const std::string& detail = {}) const;

private:
    // Runs the check; a refusal is told to the user (after the heading, when one is given) and
    // answers false.
    bool passes(const std::function<void()>& check, const std::string& heading = {}) const;
    void setFooter(const std::string& text) const;
    void logSceneSwitch(const char* source, const char* format) const;
    // Writes the project; false on failure, which the user is told of when `tell` is set (it is
    // logged either way).
    bool writeProject(const std::string& path, bool tell);
    bool saveProject(const std::string& path, bool silent, bool tell);
    // The timer's backup; a failure is told only when the one before did not fail too.
    bool saveAutoBackup(const std::string& path);
    // Renames a resume file that did not open to a new name beside it, so that no later exit
    // overwrites it.
    void keepFailedResumeFile(const std::string& resume);
    // A backup of an unsaved project under the prefix; listed once written.
    bool writeBackup(const char* prefix, bool list);
    // A file read with objects dropped keeps the bytes it had, so that the first write over it
    // first keeps them beside it as "<name>.unreadable-<n>" (never overwritten).
    void rememberWhatWasRead(const std::string& path, bool objectsDropped);
    void keepFileNotLoadedWhole(const std::string& path);
    void markModified();

    std::unique_ptr<ProjectFileAccess> files_;
    std::unordered_map<std::string, std::string> notLoadedWhole_; // path → its bytes as read
    std::shared_ptr<Scene> currentScene_;
    bool exceptionExit_ = false;
    bool autoBackupFailing_ = false;
    // Listeners registered with the event service hold this, so they do nothing once the service is gone.
    std::shared_ptr<EditService*> self_;
};

} // namespace Edit
