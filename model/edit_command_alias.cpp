// The alias commands: saving objects and effects as alias files in %Alias%, and placing them again.
#include "model/edit_command.h"

#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/translate_service.h"
#include "model/alias_file.h"
#include "model/edit_service.h"
#include "model/frame_check.h"
#include "model/object.h"
#include "model/object_copy_list.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Edit {

namespace {

// The text doubles as the lookup key: postLoadFailure passes it through the Message table at the
// moment of posting, so editing the wording here also changes which entry is found.
constexpr const char* loadFailed = "エイリアスの読み込みに失敗しました";

// An alias file as a document; a file that is not there fails the load instead of reading as an
// empty alias.
void loadAliasDocument(System::IniFile& document, const std::string& path, const char* place) {
    // The error-code overload keeps a failed query from throwing its own exception. A folder, or a
    // path that cannot be queried, yields false as well and ends in the same "file not found."
    // message.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw System::buildMessageException(place, "file not found.", path);
    document.loadFile(path);
}

// Ends a failed load: the details go to the log and the user sees one general message. Call it
// only from inside a catch block, as both loaders do, since exceptionText() is given no exception
// and has to find the one being handled.
void postLoadFailure(const char* place) {
    System::Log::warn(place, "%s", System::exceptionText());
    Event::EventService::postError(Translate::translate(Translate::Table::Message, loadFailed));
}

} // namespace

// Repeats the dialog until it yields a usable name or the user cancels. The name and label go in
// and out, so a rejected entry comes back in the next round instead of an empty dialog. Use path
// only when the result is true: a declined overwrite followed by a cancel leaves it filled.
// Without a dialog seam the answer is false, as for a cancel.
bool EditCommand::askAliasPath(const std::string& title, const std::string& extension, std::string& path,
                               std::string& name, std::string& label) const {
    for (;;) {
        if (!edit.seams.aliasDialog || !edit.seams.aliasDialog(title, name, label)) return false;
        // The name becomes a file name in the alias folder; a path, an empty name or control
        // characters would write elsewhere or make an alias no menu can show.
        if (!System::FileName::isValidFileName(name)) {
            edit.showError("エイリアス名に使用できない文字が含まれています");
            continue;
        }
        // With the name "Title" and the extension "object" this expands "%Alias%/Title.object".
        // The extension matters later, because loadObjectAlias tells effect aliases from object
        // aliases by it.
        path = System::FileName::expandPath("%Alias%/" + name + "." + extension);
        std::error_code error;
        // If the query itself fails, exists() returns false and the overwrite question is skipped.
        // Declining to overwrite returns to the dialog rather than ending the command.
        if (std::filesystem::exists(path, error) &&
            !edit.askOkCancel("同名のエイリアスが存在しています\n上書きしますか？"))
            continue;
        return true;
    }
}

// Runs the caller's writer against a file that is still being saved. Whatever the writer throws is
// caught here along with errors of the file itself, so callers learn nothing of a failure; the
// user gets a message instead.
void EditCommand::writeAlias(const std::string& path, const std::string& name, const std::string& label,
                             const std::function<void(System::IniFile::Save&)>& write) const {
    try {
        std::error_code error;
        std::filesystem::create_directories(System::FileName::getDirectory(path), error);
        // The save replaces the old file only once the new one is complete.
        System::IniFile::Save file(path);
        write(file);
        // Closed explicitly inside the try block, so that an error while finishing the file is
        // reported like one while writing it.
        file.close();
    } catch (...) {
        System::Log::error("Edit::EditCommand::writeAlias", "%s", System::exceptionText());
        edit.showError("エイリアスの保存に失敗しました");
    }
    // The list is read again even after a failure, as the folder may have changed meanwhile.
    if (auto* registry = Effect::EffectService::exists() ? &Effect::EffectService::get() : nullptr) {
        registry->reloadAliases();
        // The label is not passed to the writer; the registry receives it under the alias name,
        // once the list has been reloaded.
        registry->setAliasLabel(name, label);
    }
}

// Writes one of two layouts, chosen by the number of targets. A single object gets the section
// "Object" and no layer. Several objects get the sections "0", "1", "2" and so on, each with its
// layer, so that their arrangement can be restored. loadObjectAlias depends on this difference.
void EditCommand::saveObjectAlias() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    std::string path, name, label;
    if (!askAliasPath(Translate::translate(Translate::Table::Dialog, "オブジェクト"), "object", path, name, label))
        return;
    writeAlias(path, name, label, [&](System::IniFile::Save& file) {
        if (targets.size() == 1) {
            file.writeSection("Object");
            targets.front()->saveFrameList(file);
            targets.front()->saveFlags(file);
            targets.front()->saveEffectSections(file, "Object");
            return;
        }
        // The numbers must run from 0 without a gap, because the loader stops at the first number
        // that has no section.
        for (std::size_t n = 0; n < targets.size(); ++n) {
            const std::string section = std::to_string(n);
            file.writeSection(section);
            file.writeValue("layer", std::to_string(targets[n]->layer));
            targets[n]->saveFrameList(file);
            targets[n]->saveFlags(file);
            targets[n]->saveEffectSections(file, section);
        }
    });
}

// Differs from saving a single target with saveObjectAlias in that no frame list is written, only
// flags and effects. The object is passed in, so the selection plays no part.
void EditCommand::saveSingleObjectAlias(const std::shared_ptr<Object>& target) {
    if (!target) return;
    std::string path, name, label;
    if (!askAliasPath(Translate::translate(Translate::Table::Dialog, "全体"), "object", path, name, label)) return;
    writeAlias(path, name, label, [&](System::IniFile::Save& file) {
        file.writeSection("Object");
        target->saveFlags(file);
        target->saveEffectSections(file, "Object");
    });
}

void EditCommand::saveEffectAlias(Effect::EffectBase& effect) {
    std::string path, name, label;
    if (!askAliasPath(effect.getDisplayName(), "effect", path, name, label)) return;
    writeAlias(path, name, label, [&](System::IniFile::Save& file) {
        // The section name comes out as "Effect.0", even if the effect stands elsewhere in its
        // object's chain.
        file.writeSection(System::format("%s.%d", "Effect", 0));
        Effect::EffectBase::saveIniSectionParameter(effect, file);
    });
}

// Handles three kinds of file: an effect alias, from which an object is built; a single object in
// one section; and several objects in numbered sections. The first two create one object in a
// section opened here, the third goes through the paste routine. Errors end in a message and do
// not reach the caller.
void EditCommand::loadObjectAlias(const std::string& path, int layer, int frame) {
    constexpr const char* place = "Edit::EditCommand::loadObjectAlias";
    System::Log::info(place, "load object [%s] layer=%d frame=%d", path, layer, frame);
    try {
        System::IniFile document;
        loadAliasDocument(document, path, place);
        const bool effectAlias = System::FileName::getExtension(path) == "effect";
        if (!effectAlias && !isAliasObjectSection(document)) {
            ObjectCopyList list;
            // With the sections 0, 1 and 3 only the first two objects are read: the missing 2 ends
            // the loop. An empty section ends it too.
            for (int n = 0;; ++n) {
                const auto section = document.getSection(std::to_string(n));
                if (!section.exists() || section.size() == 0) break;
                pushObjectAliasFileToObjectList(document, n, list);
            }
            if (list.objects.empty()) throw System::buildMessageException(place, "no object defined.");
            // Returns before the update section below is opened, as pasting is left entirely to
            // this call.
            pasteObjectsAtFreePosition(edit, list, layer, frame, true);
            return;
        }
        UpdateSection section;
        begin(section);
        section.flushLayers = true;
        section.notifyObject = true;
        Scene& current = getSectionScene(section);
        // About 80 timeline pixels at the zoom of the moment; never past the last frame.
        const int end = static_cast<int>(std::min<std::int64_t>(
            static_cast<std::int64_t>(frame) + 800000 / std::max(current.zoom.get(), 1), maxFrame));
        auto created = effectAlias ? current.loadObjectAliasFileEffect(document, layer, frame, end)
                                   : current.loadObjectAliasFile(document, layer, frame, end);
        // Recorded after the fact, unlike changes to existing objects, because there is no object
        // to record until the scene has made it.
        undo().addObjectCreate(created);
        if (current.focusObject != created) {
            current.focusObject = created;
            section.notifyFocus = true;
        }
        edit.endUpdateSection(section);
    } catch (...) {
        postLoadFailure(place);
    }
}

// Adds the effects of an alias to the command's object, next to the anchor or in its place. A
// missing object throws to the caller, since that check stands outside the try block; later
// failures only post a message.
void EditCommand::loadEffectAlias(const std::string& path, Effect::EffectBase* anchor, bool replace) {
    constexpr const char* place = "Edit::EditCommand::loadEffectAlias";
    if (!object) throw System::buildMessageException(place, "object not found.");
    System::Log::info(place, "load effect [%s] layer=%d frame=%d", path, object->layer, object->start);
    try {
        System::IniFile document;
        loadAliasDocument(document, path, place);
        UpdateSection section;
        const auto anchorHandle = beginChainChange(section, anchor);
        try {
            object->loadEffectAliasFile(document, anchorHandle);
            // The anchor goes last, because loading still needs it as the position. If loading
            // throws, this line is not reached and the old effect stays. A null handle, from an
            // anchor that is null or not in the object, means nothing is replaced.
            if (replace && anchorHandle) object->removeEffect(anchorHandle);
            object->updateEffectChain();
        } catch (...) {
            // What was added before the failure stays, in the step the section commits.
            edit.endUpdateSection(section);
            throw;
        }
        edit.endUpdateSection(section);
    } catch (...) {
        postLoadFailure(place);
    }
}

} // namespace Edit
