/*
 * Runs the editing session: the current scene with its cursor, focus and selection, the scenes of
 * the project, and the project's life from start through load and save to exit. Operations that
 * replace or alter scenes ask and check first, then open an update section, switch or change, mark
 * the project modified and close the section, which announces the result. The current scene
 * handle, the project's current scene number and the undo service's history have to move together,
 * which setCurrentScene does. Saves of the project, backups and the resume file share one path,
 * which decides what is told and whether the project counts as saved.
 */
#include "model/edit_service.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/hook.h"
#include "foundation/large_pages.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/translate_service.h"
#include "model/command_line.h"
#include "model/frame_step.h"
#include "model/layer.h"
#include "model/line_text.h"
#include "model/model_settings.h"
#include "model/object.h"
#include "model/object_file.h"
#include "model/project_convert.h"
#include "model/project_file_access.h"
#include "model/scene.h"
#include "model/selection.h"
#include "model/undo_service.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace Edit {

namespace {

// Shared by the scene switches that log the same text, whichever operation caused them.
constexpr const char* updateSceneSource = "Edit::EditService::updateScene";
constexpr const char* sceneSwitchFormat = "set current scnene [%s](%d)";
constexpr int ctrlKeyCode = 17;
// Marks a holder that keeps the selection for text input, so that it can be told apart from one
// that holds Ctrl.
constexpr int textInputKeyCode = 65536;

// True for a folder too, and false when the path cannot be examined for whatever reason.
bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// A file that cannot be read counts as different. onStart then marks the restored project
// modified, which errs towards asking before work is dropped.
bool sameFileContent(const std::string& a, const std::string& b) {
    std::string first;
    std::string second;
    try {
        return System::File::readAll(a, first) && System::File::readAll(b, second) && first == second;
    } catch (...) {
        return false;
    }
}

bool hasObjects(const Scene& scene) {
    for (int i = 0; i < scene.getLayerCount(); ++i)
        if (!scene.getLayerEntry(i).objects.empty()) return true;
    return false;
}

// A frame inside the scene: above the last frame becomes the last frame, below 0 becomes 0.
int clampFrame(const Scene& scene, int frame) {
    if (frame > scene.getLastFrame()) return scene.getLastFrame();
    return frame < 0 ? 0 : frame;
}

// An empty path or one that ends in a slash names no file yet; saveCurrentProject then asks for a
// name.
bool hasFileName(const std::string& path) { return !path.empty() && path.back() != '/'; }

// A path given relative to the working folder, made absolute so that histories and the project
// keep meaning it after the working folder changes. Path variables stay as they are.
std::string absoluteArgument(const std::string& path) {
    // With /home/u as the working folder, "work/../a.lmp2" becomes "/home/u/a.lmp2". A leading
    // percent sign starts a path variable, which must reach expandPath unchanged.
    if (path.empty() || path.front() == '/' || path.front() == '%') return path;
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The answers the edit service's owner fills in its seams and section seams (see EditSeams).
bool editServiceHas(bool (*test)(const EditService&)) {
    using Instance = System::Service<EditService>;
    // The existence test comes first because a probe may be asked while there is no edit service;
    // its hook then counts as not installed.
    return Instance::exists() && test(Instance::get());
}
// Each entry gives the hook, who installs it and what happens without it, followed by a test
// whether it is installed. Where hooks form a group, one answers for all: hasHolder for the key
// holder and rebuildSetting for the setting panel. A new seam needs its own entry here to be
// listed.
const System::HookProbe editShellHooks[] = {
    System::HookProbe{
        {"Edit::EditSeams::saveFileDialog", "window service", "cancelled"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.saveFileDialog); }); }},
    System::HookProbe{
        {"Edit::EditSeams::footerProgress", "window service", "nothing shown"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.footerProgress); }); }},
    System::HookProbe{
        {"Edit::EditSeams::sceneDialog", "dialogs", "cancelled"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.sceneDialog); }); }},
    System::HookProbe{{"Edit::EditSeams::inputStringDialog", "dialogs", "cancelled"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.inputStringDialog); });
                      }},
    System::HookProbe{{"Edit::EditSeams::inputNumberDialog", "dialogs", "cancelled"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.inputNumberDialog); });
                      }},
    System::HookProbe{
        {"Edit::EditSeams::aliasDialog", "dialogs", "cancelled"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.aliasDialog); }); }},
    System::HookProbe{
        {"Edit::EditSeams::showTimeControl", "time-control window", "the window keeps its target"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.showTimeControl); }); }},
    System::HookProbe{
        {"Edit::EditSeams::setViewOption", "render engine and preview panel", "view options are not stored"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.setViewOption); }); }},
    System::HookProbe{{"Edit::EditSeams::frameLengthDialog", "dialogs", "cancelled"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.frameLengthDialog); });
                      }},
    System::HookProbe{
        {"Edit::EditSeams::timelineMouse", "mouse service and timeline", "the mouse is outside the timeline"},
        [] { return editServiceHas([](const EditService& e) { return static_cast<bool>(e.seams.timelineMouse); }); }},
    System::HookProbe{{"Edit::EditSeams::repaintTimeGauge", "timeline", "nothing repainted"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.repaintTimeGauge); });
                      }},
    System::HookProbe{{"Edit::EditSeams::waitWaveformLoader", "caches", "nothing to wait for"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.waitWaveformLoader); });
                      }},
    System::HookProbe{{"Edit::EditSeams::keyHolder", "mouse service", "no key is held"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.seams.keyHolder.hasHolder); });
                      }},
    System::HookProbe{{"Edit::SectionSeams::stopPlayback", "movie player", "skipped"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.sectionSeams.stopPlayback); });
                      }},
    System::HookProbe{{"Edit::SectionSeams (object setting panel)", "setting panels", "skipped"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.sectionSeams.rebuildSetting); });
                      }},
    System::HookProbe{{"Edit::SectionSeams (time window)", "time-control window", "skipped"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.sectionSeams.updateTimeWindow); });
                      }},
    System::HookProbe{{"Edit::SectionSeams::updateColorWindow", "colour window", "skipped"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.sectionSeams.updateColorWindow); });
                      }},
    System::HookProbe{{"Edit::SectionSeams::updateTextWindow", "text window", "skipped"},
                      [] {
                          return editServiceHas(
                              [](const EditService& e) { return static_cast<bool>(e.sectionSeams.updateTextWindow); });
                      }},
};

} // namespace

// Scene 0 and the given scene are left out: for number 3, scenes 1 and 2 pass while 0 and 3 do
// not. The number is captured by value, so the filter may outlive the call. The scene handle must
// not be null.
std::function<bool(const std::shared_ptr<Scene>&)> sceneChoiceFilter(int number) {
    return [number](const std::shared_ptr<Scene>& scene) { return scene->number != 0 && scene->number != number; };
}

// Without a file access object the default one is made. self_ is a shared handle around the plain
// this pointer; it owns no service and serves only to tell the listeners whether the service still
// exists.
EditService::EditService(Event::EventService* eventService, Undo::UndoService* undoService,
                         std::unique_ptr<ProjectFileAccess> files)
    : SectionOwner(eventService, undoService),
      files_(files ? std::move(files) : std::make_unique<ProjectFileAccess>()),
      self_(std::make_shared<EditService*>(this)) {
    config.load(*mainIni_);
    projectHistory.load();
    backupHistory.load();
    // Periodic backups come back through saveAutoBackup, which limits how often a failure is
    // shown.
    backupHistory.saveBackup = [this](const std::string& path) { return saveAutoBackup(path); };
    // The undo service gets a plain pointer to this object, so the destructor has to take it back.
    if (undoService) undoService->setSectionOwner(this);

    if (eventService) {
        // The listeners may stay in the event service's lists after this object is gone. They hold
        // a weak handle, and once the destructor has reset self_ the lock fails and the call does
        // nothing.
        std::weak_ptr<EditService*> self = self_;
        eventService->startListeners.add([self] {
            if (auto service = self.lock()) (*service)->onStart();
        });
        eventService->exitListeners.add([self] {
            if (auto service = self.lock()) (*service)->onExit();
        });
    }

    // The switch runs in a section even here, because the current scene may change only under the
    // exclusive lock. No flag is set: onStart announces the first scene, once listeners have had
    // time to register.
    UpdateSection section;
    beginUpdateSection(section);
    setCurrentScene(0);
    endUpdateSection(section);
}

// The order matters. The listeners are cut off and the backup timer is stopped first, so that
// neither reaches a service being taken apart. The undo service then lets go of a history that
// lives inside a scene, before the project drops its scenes.
EditService::~EditService() {
    self_.reset();
    backupHistory.stopAutoBackupTimer();
    if (undoService) {
        undoService->setCurrentHistory(nullptr);
        undoService->setSectionOwner(nullptr);
    }
    currentScene_.reset();
    projectHistory.save();
    project.clear();
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const System::FileFilter& EditService::projectFileFilter() {
    static const System::FileFilter filter{{System::projectFileFilterLabel, "*.lmp2"}};
    return filter;
}

// Without an undo service nothing counts as modified, and confirmDiscardProject then lets a
// project go without a question.
bool EditService::isModified() const { return undoService && undoService->isModified(); }

void EditService::markModified() {
    if (undoService) undoService->markModified();
}

// The text is the untranslated message and serves as the key for the translation, so changing a
// caller's wording also changes which entry is looked up. Playback stops before the box opens, and
// only OK gives true.
bool EditService::askOkCancel(const std::string& text) const {
    if (sectionSeams.stopPlayback) sectionSeams.stopPlayback();
    System::MessageBox::Request request;
    request.text = Translate::translate(Translate::Table::Message, text);
    request.caption = std::string(System::programTitle);
    request.icon = System::MessageBox::Icon::Warning;
    request.buttons = System::MessageBox::Buttons::OkCancel;
    // Without anyone to answer, the user's work is never given up.
    request.defaultResult = System::MessageBox::Result::Cancel;
    return System::MessageBox::current().show(request) == System::MessageBox::Result::Ok;
}

void EditService::showError(const std::string& text, const std::string& detail) const {
    const std::string message = Translate::translate(Translate::Table::Message, text);
    System::showErrorDialog(detail.empty() ? message : message + "\n\n" + detail);
}

// Turns a check that throws into a yes or no and shows the reason for a no. Callers run it before
// they open a section, so a refused dialog answer or path leaves the model as it was and no error
// box opens under the lock.
bool EditService::passes(const std::function<void()>& check, const std::string& heading) const {
    try {
        check();
        return true;
    } catch (...) {
        // Reads the exception being handled, so it has to stay inside the handler.
        const std::string detail = System::exceptionText();
        if (heading.empty())
            System::showErrorDialog(detail);
        else
            showError(heading, detail);
        return false;
    }
}

void EditService::setFooter(const std::string& text) const {
    if (seams.footerProgress) seams.footerProgress(text);
}

// Logs the scene that is current now, so it belongs after setCurrentScene.
void EditService::logSceneSwitch(const char* source, const char* format) const {
    System::Log::info(source, format, currentScene_->name, currentScene_->number);
}

// Current scene, frame and focus.

void EditService::setCurrentScene(int number) {
    // The caller must have an update section open, since render tasks read the current scene under
    // the shared lock. Nothing is announced from here; the caller sets notifyScene and the scene
    // number on its section.
    if (seams.waitWaveformLoader) seams.waitWaveformLoader();
    project.currentSceneNumber = number;
    // A free number is valid too: the project then makes the scene, which createScene and
    // resetProject rely on.
    currentScene_ = project.getScene(number);
    // Each scene has its own undo history, so undo follows the scene being edited.
    if (undoService) undoService->setCurrentHistory(&currentScene_->undoHistory);
}

// The section took its scene handle at opening, so it still refers to the scene being left and
// keeps it alive until the close. Flags that read the section's scene, such as notifyFocus, would
// therefore announce the old scene's state.
void EditService::updateScene(int number) {
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    section.sceneNumber = number;
    setCurrentScene(number);
    logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    endUpdateSection(section);
}

// Raises the event directly, without a section, and also when the frame has not changed.
// notifyCursorFrame depends on that.
void EditService::setCurrentFrame(int frame) {
    currentScene_->cursorFrame = clampFrame(*currentScene_, frame);
    if (eventService) eventService->frameListeners.raise(currentScene_->cursorFrame);
}

// Puts the cursor back inside the scene and announces it. With the cursor at 200 and a last frame
// of 150, it moves to 150.
void EditService::notifyCursorFrame() { setCurrentFrame(currentScene_->cursorFrame); }

// The direction is a factor on the step: from frame 100, a step of 30 with direction -1 leads to
// 70. False means that the text is no valid step; a move that stops at either end of the scene
// still returns true.
bool EditService::moveFrameByText(std::string_view text, int direction) {
    const auto step = parseFrameStep(text, currentScene_->getRate(), currentScene_->getScale());
    if (!step) return false;
    // Worked out in 64 bits and clamped to the range of int before the conversion, so that a huge
    // step ends at the scene's edge instead of wrapping round.
    const long long target =
        static_cast<long long>(currentScene_->cursorFrame) + static_cast<long long>(direction) * *step;
    setCurrentFrame(static_cast<int>(std::clamp<long long>(target, INT_MIN, INT_MAX)));
    return true;
}

// A null object clears the focus. Setting the same object again raises nothing, so a listener that
// sets the focus it was just told about does not start a loop.
void EditService::setFocusObject(const std::shared_ptr<Object>& object) {
    if (currentScene_->focusObject == object) return;
    currentScene_->focusObject = object;
    if (eventService) eventService->focusListeners.raise(object);
}

// A layer without an object of its own or without a name gets the translated word and a number
// counted from 1, so index 0 ends in 1. The sum is made in 64 bits so that the largest index
// cannot overflow.
std::string EditService::getLayerName(int index) const {
    const auto& layer = currentScene_->getLayerEntry(index).layer;
    if (layer && !layer->name.empty()) return layer->name;
    return translateName("Layer") + std::to_string(static_cast<long long>(index) + 1);
}

// Selection.

bool EditService::selectObject(const std::shared_ptr<Object>& object, bool notify) {
    if (!object || object->selected) return false;
    // The qualification is needed: inside the class the plain name finds the member function, not
    // the free one that updates the scene's selection.
    Edit::selectObject(object, *currentScene_);
    if (notify && eventService) eventService->selectionListeners.raise();
    return true;
}

// The flag on each object and the list have to agree. An object left flagged after the list is
// emptied could not be selected again, because selectObject refuses flagged objects. An empty
// selection returns at once and raises nothing.
void EditService::clearSelection(bool notify) {
    auto& selection = currentScene_->selection;
    if (selection.objects.empty()) return;
    selection.lastClicked = nullptr;
    selection.hasLayerRange = false;
    selection.highestLayer = 0;
    for (const auto& object : selection.objects) object->selected = false;
    selection.objects.clear();
    if (notify && eventService) eventService->selectionListeners.raise();
}

void EditService::addSelectObject(Window::WindowMouse* control, const std::shared_ptr<Object>& object, bool withGroup) {
    bool added = false;
    if (withGroup) {
        // The group variant bypasses the member selectObject, so the event is raised here, once
        // for the whole group. The null test has to come before the call.
        added = object && selectObjectWithGroup(object, *currentScene_);
        if (added && eventService) eventService->selectionListeners.raise();
    } else {
        added = selectObject(object, true);
    }
    // The control is registered only when something was added and no other control holds a key; an
    // existing holder keeps its place.
    const auto& keys = seams.keyHolder;
    // The control learns when Ctrl is released, to end a multiple selection.
    if (added && keys.setHolder && !(keys.hasHolder && keys.hasHolder())) keys.setHolder(control, ctrlKeyCode);
}

// A plain click clears the selection, while one made with Ctrl down or during text input may keep
// it. With Ctrl down and no holder, the control becomes the holder and the selection stays. It
// also stays if the holder already holds Ctrl, but it is cleared if the holder has another key.
void EditService::clearSelectionByClick(Window::WindowMouse* control) {
    if (currentScene_->selection.objects.empty()) return;
    const auto& keys = seams.keyHolder;
    const bool holder = keys.hasHolder && keys.hasHolder();
    // Decides whether the selection survives under the given key. Without a holder the answer is
    // yes, even if there is no hook to register one. With a holder, the key codes must match, and
    // a missing holderKeyCode hook counts as no match.
    const auto keepFor = [&](int keyCode) {
        if (!holder) {
            if (keys.setHolder) keys.setHolder(control, keyCode);
            return true;
        }
        return keys.holderKeyCode && keys.holderKeyCode() == keyCode;
    };
    if (keys.isCtrlDown && keys.isCtrlDown()) {
        if (keepFor(ctrlKeyCode)) return;
    } else if (keys.hasTextInput && keys.hasTextInput()) {
        if (keepFor(textInputKeyCode)) return;
    }
    clearSelection(true);
}

// Scenes.

bool EditService::createScene(const std::string& name, int width, int height, int rate, int scale, int audioRate) {
    // The arguments are only what the dialog proposes; the scene gets what the user accepts. A
    // missing dialog counts as cancelled.
    SceneValues values{name, width, height, rate, scale, audioRate};
    if (!seams.sceneDialog || !seams.sceneDialog("シーンを作成", values)) return false;
    constexpr const char* place = "Edit::EditService::createScene";
    if (!passes([&] { checkSceneValues(values, place); })) return false;
    // Taken only after the dialog and the check, so a cancelled or refused creation uses up no
    // number and leaves no empty scene behind.
    const int number = project.getFreeSceneNumber();
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    section.sceneNumber = number;
    setCurrentScene(number);
    logSceneSwitch(place, "set current scnene (create) [%s](%d)");
    // The scene exists only since the switch above, so its values can be set no earlier.
    currentScene_->setValues(values, place);
    markModified();
    endUpdateSection(section);
    return true;
}

// The numbers are handed over by value, so createScene can switch away from the current scene
// without disturbing them.
bool EditService::createSceneFromCurrent() {
    const Scene& current = *currentScene_;
    return createScene(sceneDisplayName(project.getFreeSceneNumber()), current.width, current.height, current.getRate(),
                       current.getScale(), current.audioRate);
}

void EditService::renameScene(int number) {
    // findScene answers null for an unknown number, whereas getScene would make a new scene.
    auto scene = project.findScene(number);
    if (!scene) return;
    std::string name = scene->name;
    if (!seams.inputStringDialog || !seams.inputStringDialog("シーン名を変更", name)) return;
    if (!passes([&] { checkNameText(name, "Edit::EditService::renameScene"); })) return;
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    // Announced with the current scene's number even when another one was renamed, because a name
    // changes nothing that was rendered from the scene.
    section.sceneNumber = currentScene_->number;
    // The text is moved away here, so the log line below has to read it from the scene.
    scene->setName(std::move(name));
    System::Log::info("Edit::EditService::renameScene", "update scnene name [%s](%d)", scene->name, number);
    markModified();
    endUpdateSection(section);
}

void EditService::settingScene(int number) {
    auto scene = project.findScene(number);
    if (!scene) return;
    // The dialog edits a copy. The scene changes only after the values have passed the check and
    // the section is open.
    SceneValues values = scene->getValues();
    if (!seams.sceneDialog || !seams.sceneDialog("シーンの設定", values)) return;
    constexpr const char* place = "Edit::EditService::settingScene";
    if (!passes([&] { checkSceneValues(values, place); })) return;
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    // Announced with the number of the scene that changed: the media caches drop what they rendered
    // of it at its old size and rates, also when another scene is current and shows it. The panels
    // read the current scene whatever the number.
    section.sceneNumber = number;
    scene->setValues(values, place);
    System::Log::info(place, "update scnene setting [%s](%d)", scene->name, number);
    markModified();
    endUpdateSection(section);
}

// The section opens before the file is read, because the reading fills a scene that already
// belongs to the project. It is made current only once the read has succeeded, so a failure never
// shows a half-filled scene.
bool EditService::importSceneFile(const std::string& path) {
    UpdateSection section;
    beginUpdateSection(section);
    const int number = project.getFreeSceneNumber();
    auto scene = project.getScene(number);
    try {
        ProjectConvert::loadSceneFromPvo(*scene, path);
    } catch (const std::exception& error) {
        System::Log::warn("Edit::EditService::importSceneFile", "%s", System::exceptionText(error));
        // Lets go of the local handle before the project removes the scene, which also makes the
        // number free again. No flag is set and the project is not marked modified on this way
        // out, so the close announces nothing.
        scene.reset();
        project.removeScene(number);
        postReadError("シーンの読み込みに失敗しました");
        endUpdateSection(section);
        return false;
    }
    section.notifyScene = true;
    section.sceneNumber = number;
    setCurrentScene(number);
    logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    // A new scene is work that New or Open must not drop without asking.
    markModified();
    endUpdateSection(section);
    return true;
}

void EditService::deleteScene(int number) {
    // Scene 0 has to stay, since it is the one to fall back on when the current scene is deleted.
    if (number == 0) return;
    auto scene = project.findScene(number);
    if (!scene) return;
    const bool current = number == currentScene_->number;
    // Asked about the scene that goes, whichever scene is shown.
    if (hasObjects(*scene) && !askOkCancel(current ? "現在のシーンを削除しますか？" : "シーンを削除しますか？")) return;
    System::Log::info("Edit::EditService::deleteScene", "delete scnene (%d)", number);
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    if (current) {
        // The switch comes before the removal, so that neither the current scene handle nor the
        // undo service still points at the scene that goes.
        section.sceneNumber = 0;
        setCurrentScene(0);
        logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    } else {
        // The scene on show stays, but the announcement is still needed for panels that list the
        // scenes.
        section.sceneNumber = currentScene_->number;
    }
    project.removeScene(number);
    markModified();
    endUpdateSection(section);
}

// Project lifecycle.

bool EditService::confirmDiscardProject() {
    if (!isModified()) return true;
    return askOkCancel("現在の編集データは破棄されますがよろしいですか？");
}

// Replaces the project by an empty one with a fresh scene 0. The old current scene stays alive
// until the section closes, because the section holds a handle to it. The modified mark is cleared
// after the switch, when the new scene's history is the current one.
void EditService::resetProject() {
    UpdateSection section;
    beginUpdateSection(section);
    clipboard = ObjectCopyList();
    project.clear();
    section.notifyScene = true;
    section.sceneNumber = 0;
    setCurrentScene(0);
    logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    if (undoService) undoService->clearModified();
    endUpdateSection(section);
}

// The three ways to back out, the question, the dialog and the value check, all come before the
// reset, so the project being edited is still whole after any of them.
bool EditService::createProject() {
    if (!confirmDiscardProject()) return false;
    // The name is left empty, so the dialog shows no name field.
    SceneValues values{std::nullopt,
                       config.projectWidth,
                       config.projectHeight,
                       config.projectVideoRate,
                       config.projectVideoScale,
                       config.projectAudioRate};
    if (!seams.sceneDialog || !seams.sceneDialog("プロジェクトを新規作成", values)) return false;
    constexpr const char* place = "Edit::EditService::createProject";
    if (!passes([&] { checkSceneValues(values, place); })) return false;
    resetProject();
    System::Log::info(place, "create project file");
    // resetProject has closed its own section, so the listeners hear of scene 0 twice: first with
    // its initial values and now with the chosen ones.
    UpdateSection section;
    beginUpdateSection(section);
    section.notifyScene = true;
    section.sceneNumber = 0;
    setCurrentScene(0);
    logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    currentScene_->setValues(values, place);
    backupHistory.updateAutoBackupTimer(config);
    endUpdateSection(section);
    // Stored only after a successful creation, as the proposal for the next new project.
    config.projectWidth = values.width;
    config.projectHeight = values.height;
    config.projectVideoRate = values.rate;
    config.projectVideoScale = values.scale;
    config.projectAudioRate = values.audioRate;
    return true;
}

// confirm asks before unsaved work is dropped. remember makes the given path the project's own;
// without it the project keeps the path stored in the file, which is how a resume file leads back
// to the real project file. False means that the project being edited was left unchanged.
bool EditService::loadProject(const std::string& path, bool confirm, bool remember) {
    const std::string expanded = System::FileName::expandPath(path);
    // A remembered path becomes the project's, which every save stores on one line.
    if (remember && !passes([&] { checkPathText(expanded, "Edit::EditService::loadProject"); },
                            "プロジェクトの読み込みに失敗しました"))
        return false;
    if (!fileExists(expanded)) {
        showError("指定のファイルが存在しません");
        return false;
    }
    // Asked only once the file is known to exist, so that the user is not made to give up work for
    // a path that leads nowhere.
    if (confirm && !confirmDiscardProject()) return false;

    System::Log::info("Edit::EditService::loadProject", "load project file : %s", path);
    setFooter("Loading...");
    // Read into a project of its own first: a file that fails to read leaves the one being
    // edited, and its path, as they were, so that no later save overwrites the file with less.
    Project loaded;
    try {
        files_->read(loaded, expanded);
        // Has to happen before a later save can write over this file, because that save looks here
        // for what would be lost.
        rememberWhatWasRead(expanded, loaded.objectsDropped);
        if (remember) {
            // Needed only if the stored path differs from the one just read, as when the file was
            // moved or copied to another folder.
            if (hasFileName(loaded.path) && loaded.path != expanded) files_->relocate(loaded, expanded);
            loaded.path = expanded;
        }
    } catch (...) {
        setFooter("");
        loaded.clear();
        showError("プロジェクトの読み込みに失敗しました", System::exceptionText());
        return false;
    }

    UpdateSection section;
    beginUpdateSection(section);
    clipboard = ObjectCopyList();
    // Exchanged under the exclusive lock, so no render task sees half of each project. From here
    // on the local variable holds the replaced project.
    std::swap(project, loaded);
    section.notifyScene = true;
    section.sceneNumber = project.currentSceneNumber;
    // The file stores which scene was current, so the project opens on that scene and not
    // necessarily on scene 0.
    setCurrentScene(project.currentSceneNumber);
    logSceneSwitch(updateSceneSource, sceneSwitchFormat);
    // After the switch, so that the history now current counts as saved.
    if (undoService) undoService->clearModified();
    setFooter("");
    // The project's own path, which after a resume is not the path that was read.
    projectHistory.add(project.path);
    endUpdateSection(section);
    // Their objects show nothing: the log names each file once, and work goes on.
    for (const auto& missing : project.missingEffectItemFiles())
        System::Log::warn("Edit::EditService::loadProject", "file not found : %s", missing);
    // The replaced project goes once no section refers to it any more.
    loaded.clear();
    // Reading leaves free heap in the arenas of the threads that read, and the replaced project's
    // memory came free: what the process holds follows the project it edits.
    System::releaseFreeHeap();
    return true;
}

namespace {
const char* const keptUnreadableMessage = "読み込めなかったオブジェクトを含む元のファイルを残しました";
}

// Keeps the bytes and not just a mark, because they have to be written out later exactly as they
// were at the time of loading. A load without losses removes an older entry for the same path, so
// that its next save makes no copy.
void EditService::rememberWhatWasRead(const std::string& path, bool objectsDropped) {
    if (!objectsDropped) {
        notLoadedWhole_.erase(path);
        return;
    }
    std::string bytes;
    if (System::File::readAll(path, bytes)) notLoadedWhole_[path] = std::move(bytes);
}

// Runs before a save writes over the path and does nothing for files that loaded whole.
void EditService::keepFileNotLoadedWhole(const std::string& path) {
    const auto found = notLoadedWhole_.find(path);
    if (found == notLoadedWhole_.end()) return;
    std::string kept;
    // Takes the first free number: "a.lmp2.unreadable-1", or "-2" if that one exists, so an
    // earlier copy is never replaced.
    for (int n = 1;; ++n) {
        kept = path + ".unreadable-" + std::to_string(n);
        if (!fileExists(kept)) break;
    }
    // Raises on failure, so that the file is not written over either.
    System::File::writeAtomically(kept, found->second);
    // Removed only after the copy is written. Later saves then go straight through, while a failed
    // copy keeps its entry for the next attempt.
    notLoadedWhole_.erase(found);
    System::Log::warn("Edit::EditService::saveProject", "file that did not load whole kept as : %s", kept);
    const std::string message = std::string(keptUnreadableMessage) + "\n" + kept;
    if (!Event::EventService::postError(message)) System::Log::warn("Edit::EditService::saveProject", "%s", message);
}

// Copying the old file aside and writing the new one share one handler, so a failed copy stops the
// write and counts as a failed save. tell chooses between an error dialog and a line in the log.
bool EditService::writeProject(const std::string& path, bool tell) {
    try {
        // Objects this file held that did not load would be lost by writing over it.
        keepFileNotLoadedWhole(path);
        files_->write(project, path);
        return true;
    } catch (...) {
        const std::string detail = System::exceptionText();
        if (tell)
            showError("プロジェクトの保存に失敗しました", detail);
        else
            System::Log::warn("Edit::EditService::saveProject", "save failed again, not shown. %s", detail);
        return false;
    }
}

// Outside the periodic backup, a failure is always shown.
bool EditService::saveProject(const std::string& path, bool silent) { return saveProject(path, silent, true); }

// silent and tell are independent: silent leaves out the footer text and the history entry, tell
// decides whether a failure reaches the user. A silent backup may therefore still show an error.
bool EditService::saveProject(const std::string& path, bool silent, bool tell) {
    System::Log::info("Edit::EditService::saveProject", "save project file : %s", path);
    if (!silent) setFooter("Saving...");
    const std::string expanded = System::FileName::expandPath(path);
    const bool saved = writeProject(expanded, tell);
    // Only the project's own file holds the work; backups and the resume file do not make it safe.
    if (saved && expanded == project.path && undoService) undoService->clearModified();
    if (!silent) {
        setFooter("");
        // The project's path and not the argument: onExit saves the resume file without silent,
        // and that file must not appear in the history.
        if (saved) projectHistory.add(project.path);
    }
    return saved;
}

bool EditService::saveProjectAs() {
    std::string chosen = project.path;
    if (!seams.saveFileDialog || !seams.saveFileDialog(chosen, projectFileFilter())) return false;
    // The same file was chosen, so there is no path to change or announce.
    if (chosen == project.path) return saveProject(chosen, false);
    if (!passes([&] { checkPathText(System::FileName::expandPath(chosen), "Edit::EditService::saveProjectAs"); },
                "プロジェクトの保存に失敗しました"))
        return false;

    // The path is shown by the window, so it changes inside a section that announces the scene
    // again.
    const auto setPath = [this](const std::string& path) {
        UpdateSection section;
        beginUpdateSection(section);
        section.notifyScene = true;
        section.sceneNumber = currentScene_->number;
        project.path = path;
        endUpdateSection(section);
    };
    const std::string previous = project.path;
    // Set before the save, because saveProject clears the modified mark only if the written file
    // is the project's own.
    setPath(System::FileName::expandPath(chosen));
    if (saveProject(chosen, false)) return true;
    // Nothing was written there: the project still belongs to its old file.
    setPath(previous);
    return false;
}

bool EditService::saveCurrentProject() {
    if (hasFileName(project.path)) return saveProject(project.path, false);
    return saveProjectAs();
}

// Start, exit and failure.

std::string EditService::processCommandLine() {
    // Arguments set on the service take precedence over those of the process.
    return findProjectArgument(arguments ? *arguments : readProcessArguments());
}

// A project named on the command line goes before the resume file, and the resume file is not
// tried even if the named one fails to load. Neither load asks for confirmation, since nothing has
// been edited yet.
void EditService::onStart() {
    bool loaded = false;
    const std::string named = processCommandLine();
    if (!named.empty()) {
        loaded = loadProject(absoluteArgument(named), false, true);
    } else if (config.editResume != 0) {
        const std::string resume = System::FileName::expandPath(resumeFile);
        if (fileExists(resume)) {
            // Loaded without taking over the path, so the next save goes to the project's own file
            // and not to the resume file.
            loaded = loadProject(resume, false, false);
            // The resume file keeps work that its project file may not have: unless the two are
            // the same, the restored project still has unsaved changes.
            if (loaded && !(hasFileName(project.path) && sameFileContent(resume, project.path))) markModified();
            // The exit writes a new resume file; one that did not open may still hold the work.
            if (!loaded) keepFailedResumeFile(resume);
        }
    }
    // Whatever was loaded announced its scene; otherwise the panels learn of the initial one here.
    if (!loaded && eventService) eventService->sceneListeners.raise(project.currentSceneNumber);
    // After the load, so that the entry it added to the project history is covered by the trim.
    applyHistorySettings();
}

// Each limit is set before its list is trimmed, since the trim goes by it.
void EditService::applyHistorySettings() {
    projectHistory.maximum = clampHistoryMax(config.historyFileMax);
    projectHistory.trim();
    backupHistory.maximum = clampHistoryMax(config.autoBackupFileMax);
    backupHistory.trim();
    backupHistory.updateAutoBackupTimer(config);
}

bool EditService::saveAutoBackup(const std::string& path) {
    // A backup that fails keeps failing every period (a full disk, a folder gone): the user hears
    // of it once, and again only after a backup went through in between.
    const bool saved = saveProject(path, true, !autoBackupFailing_);
    // For saves that fail, fail, succeed and fail again, the user is told at the first and the
    // fourth.
    autoBackupFailing_ = !saved;
    return saved;
}

// The path joins the backup list only once the file is written, so a failed backup leaves no dead
// entry there.
bool EditService::writeBackup(const char* prefix, bool list) {
    const std::string path = backupHistory.makeBackupPath(prefix);
    System::Log::info("Edit::EditService::writeBackup", "backup : %s", path);
    if (!saveProject(path, true)) return false;
    if (list) backupHistory.add(path);
    return true;
}

void EditService::onExit() {
    // Stopped first, so that no periodic backup starts while the exit is saving.
    backupHistory.stopAutoBackupTimer();
    // applicationException has already saved a backup and removed the resume file; writing a new
    // one here would reopen the failed state at the next start.
    if (exceptionExit_) return;
    // True while leaving would lose nothing, either because there are no unsaved changes or
    // because the resume file has taken them in. With resume switched off, a modified project gets
    // a listed backup if the exit is a quiet one.
    bool kept = !isModified();
    // Written at every exit, so that the next start reopens the project as it was left, saved or not.
    if (config.editResume != 0 && saveProject(resumeFile, false)) kept = true;
    const bool told = System::isQuietExit();
    if (!kept && told) writeBackup("AutoBackup", true);
}

// Moves the file aside within its own folder, because the exit would write a new resume file over
// it.
void EditService::keepFailedResumeFile(const std::string& resume) {
    constexpr std::string_view extension = ".lmp2";
    const std::string stamped =
        System::FileName::makeTimestampFileName(System::FileName::getDirectory(resume) + "/", "resume_failed", "lmp2");
    const std::string stem = stamped.substr(0, stamped.size() - extension.size());
    std::string kept = stamped;
    // If the stamped name is taken, "_2" to "_100" are tried before the extension, as in "x.lmp2",
    // "x_2.lmp2", "x_3.lmp2".
    for (int n = 2; fileExists(kept) && n <= 100; ++n) kept = stem + "_" + std::to_string(n) + std::string(extension);
    // The existence test guards the rename, which on POSIX systems would silently replace a file
    // of that name.
    if (fileExists(kept) || std::rename(resume.c_str(), kept.c_str()) != 0) {
        System::Log::warn("Edit::EditService::onStart", "resume file failed to load and could not be kept aside : %s",
                          resume);
        return;
    }
    System::Log::warn("Edit::EditService::onStart", "resume file failed to load, kept as : %s", kept);
}

void EditService::applicationException(const std::string& text) {
    // Set before the dialog and the save, so that an exit that starts meanwhile already leaves the
    // resume file alone.
    exceptionExit_ = true;
    backupHistory.stopAutoBackupTimer();
    // The leading line breaks are part of the translation key, so they must match the table's
    // entry.
    System::showExceptionDialog(text +
                                Translate::translate(Translate::Table::Message,
                                                     "\n\nプロジェクトをバックアップしてアプリケーションを終了します"));
    const std::string path = backupHistory.makeBackupPath("ExceptionBackup");
    System::Log::info("Edit::EditService::applicationException", "exception backup : %s", path);
    // Saved silently, so the backup does not touch the project history, but a failure is still
    // shown. The project stays marked modified, because a backup is not its own file.
    saveProject(path, true);
    // The next start must not reopen the state that failed.
    std::remove(System::FileName::expandPath(resumeFile).c_str());
}

} // namespace Edit
