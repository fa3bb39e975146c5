/*
 * Reads preset files into named lists of numbers and writes a single list back as a file. A reload
 * empties the map, then passes each file through line reading, key building and number parsing
 * before a definition is stored. The program's file goes first, so its keys win over equal keys
 * from user files. Errors raised in one file are caught and shown, so the remaining files still
 * load.
 */
#include "effect/movement_params_manager.h"

#include "effect/entry_lines.h"
#include "effect/number_text.h"
#include "foundation/error_dialog.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

namespace Effect {
namespace {

constexpr const char* registerFailedText = "Failed to register movement params. [%s]\n\n%s";

void showRegisterError(const std::string& subject, const std::string& reason) {
    System::showErrorDialog(System::format(registerFailedText, subject, reason));
}

} // namespace

std::vector<MovementParamsEntry> loadMovementParamsFile(const std::string& path) {
    return readEntryLines(path).value_or(std::vector<MovementParamsEntry>{});
}

std::vector<double> parseMovementParams(std::string_view valueList) {
    std::vector<double> numbers;
    // An empty piece makes parseDecimalDouble throw, so an empty list returns before the split.
    if (valueList.empty()) return numbers;
    for (const auto& piece : System::split(valueList, ',')) numbers.push_back(parseDecimalDouble(piece));
    return numbers;
}

MovementParamsDefine::MovementParamsDefine(std::string key, std::vector<double> numbers, int order)
    : Menu::MenuDefineBase("Params", key, order, "", true), values(std::move(numbers)), name(std::move(key)) {}

void MovementParamsDefine::saveMovementParamsFile(const std::string& path, const std::vector<double>& numbers) {
    System::Log::info("Effect::MovementParamsDefine::saveMovementParamsFile", "save movement params file : %s", path);
    std::vector<std::string> texts;
    texts.reserve(numbers.size());
    for (double number : numbers) texts.push_back(System::formatNumber(number));
    // The entry name can be fixed: a file with one entry takes its key from the file name on
    // loading.
    std::string line = "params=";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) line += ',';
        line += texts[i];
    }
    line += "\r\n";
    System::File::writeAtomically(System::FileName::expandPath(path), line);
}

void MovementParamsManager::reload() {
    movementParamsMap.clear();
    registerMovementParams("%AppInstall%/preset.params", true);
    for (const auto& entry : System::findFiles(System::FileName::expandPath("%Default%/*.params")))
        registerMovementParams(entry.path, false);
}

void MovementParamsManager::registerMovementParams(const std::string& path, bool presetFile) {
    try {
        std::string expanded = System::FileName::expandPath(path);
        std::string baseName = System::FileName::getBaseName(expanded);
        auto entries = loadMovementParamsFile(expanded);
        for (const auto& [entryName, valueList] : entries) {
            // A file of one entry is named by the file, so that a saved preset takes its file's name.
            std::string key = baseName;
            // With base name x, entries a and b become "a@x" and "b@x" in a user file, but plain
            // "a" and "b" in the preset file.
            if (entries.size() > 1) {
                key = toWellFormedText(entryName);
                if (!presetFile) key += "@" + baseName;
            }
            int order = registrationCount++;
            // The first holder of a key stays, and only this entry is skipped, whereas an
            // exception abandons the rest of the file.
            if (movementParamsMap.contains(key)) {
                showRegisterError(key, "Duplicate params with the same key exist.");
                continue;
            }
            // Parsed before the insertion, so an unreadable number leaves no partial preset;
            // entries stored earlier from the same file remain.
            auto numbers = parseMovementParams(valueList);
            movementParamsMap.try_emplace(key, key, std::move(numbers), order);
            System::Log::info("Effect::MovementParamsManager::registerMovementParams", "register movement params [%s]",
                              key);
        }
    } catch (const std::exception& error) {
        showRegisterError(path, error.what());
    }
}

// The map never moves its elements when it grows, so these pointers survive further registrations
// until the map is cleared.
std::vector<MovementParamsDefine*> MovementParamsManager::getList() { return Menu::listByOrder(movementParamsMap); }

std::vector<std::string> MovementParamsManager::getMenuList() { return Menu::collectLabels(getList()); }

} // namespace Effect
