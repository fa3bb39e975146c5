// Moving the files of a project along with it: after a project was opened from another folder,
// missing files that lay under the old project folder are looked for under the new one. And the
// files still missing after that, which the user is told of.
#include "effect/effect_base.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/translate_service.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"

#include <filesystem>
#include <optional>
#include <unordered_set>

namespace Edit {

namespace {

constexpr const char* updatePlace = "Edit::Project::updateEffectItemFilePath";
constexpr const char* movedQuestion =
    "プロジェクトファイルのパスが変更されています。\n\n以前のプロジェクトパスの配下の指定ファイルが存在しない場合は\n"
    "現在のプロジェクトパスの配下に変更しますか？";

// The folder of a project path with its "/" at the end, the path variable expanded; none when the
// path has no folder or no file name.
std::optional<std::string> projectFolder(const std::string& path) {
    const std::string expanded = System::FileName::expandPath(path);
    const auto slash = expanded.rfind('/');
    if (slash == std::string::npos || slash + 1 == expanded.size()) return std::nullopt;
    return expanded.substr(0, slash + 1);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void Project::updateEffectItemFilePath(const std::string& newPath) {
    const auto oldFolder = projectFolder(path);
    const auto newFolder = projectFolder(newPath);
    if (!oldFolder || !newFolder || *oldFolder == *newFolder) return;

    bool asked = false;
    for (const auto& [sceneNumber, scene] : scenes) {
        for (int i = 0; i <= scene->getLastLayer(); ++i) {
            for (const auto& object : scene->getLayerEntry(i).objects) {
                for (const auto& effect : object->effects) {
                    for (auto* item : effect->items) {
                        const auto filePath = item->getFilePath();
                        // Only the leading folder is replaced, compared exactly: file systems here
                        // tell case apart, and the old folder's text may recur further down.
                        if (!filePath || !filePath->starts_with(*oldFolder) || fileExists(*filePath)) continue;
                        if (!asked) {
                            System::MessageBox::Request request;
                            request.text = Translate::translate(Translate::Table::Message, movedQuestion);
                            request.caption = std::string(System::programTitle);
                            request.icon = System::MessageBox::Icon::Warning;
                            request.buttons = System::MessageBox::Buttons::OkCancel;
                            request.defaultResult = System::MessageBox::Result::Ok;
                            if (System::MessageBox::current().show(request) != System::MessageBox::Result::Ok) return;
                            asked = true;
                        }
                        const std::string moved = *newFolder + filePath->substr(oldFolder->size());
                        System::Log::info(updatePlace, "update file path [%s] -> [%s]", *filePath, moved);
                        try {
                            item->setFilePath(moved);
                        } catch (const std::exception& error) {
                            System::Log::warn(updatePlace, "%s", System::exceptionText(error));
                        }
                    }
                }
            }
        }
    }
}

std::vector<std::string> Project::missingEffectItemFiles() const {
    std::vector<std::string> missing;
    std::unordered_set<std::string> seen;
    for (const auto& scene : getSceneList()) {
        for (int i = 0; i <= scene->getLastLayer(); ++i) {
            for (const auto& object : scene->getLayerEntry(i).objects) {
                for (const auto& effect : object->effects) {
                    for (const auto* item : effect->items) {
                        const auto filePath = item->getFilePath();
                        if (!filePath || filePath->empty() || seen.contains(*filePath)) continue;
                        seen.insert(*filePath);
                        if (!fileExists(*filePath)) missing.push_back(*filePath);
                    }
                }
            }
        }
    }
    return missing;
}

} // namespace Edit
