/*
 * Keeps lists of project paths with the newest at the front, one stored in an ini file and one
 * rebuilt from the files in the backup folder. New paths enter through add, which trims at once;
 * trimming passes each dropped path to onRemove, and for backups that deletes the file. The load
 * methods fill the list directly, so loading by itself deletes nothing. The timer callback saves a
 * backup first and then goes through the same add.
 */
#include "model/file_history.h"

#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/ini_file.h"
#include "foundation/log.h"
#include "model/edit_config.h"
#include "model/line_text.h"

#include <cstdio>
#include <regex>

namespace Edit {

namespace {

// Only "/" separates folders here; a path ending in "/" gives an empty name, which add refuses.
std::string fileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void FileHistory::add(const std::string& path) {
    if (fileNamePart(path).empty()) return;
    // Removing the equal entry first keeps the count unchanged when a listed path is added again,
    // so no other entry is trimmed for it.
    entries_.remove(path);
    entries_.push_front(path);
    trim();
}

void FileHistory::trim() {
    // A negative maximum counts as 0, which empties the list, the path just added included.
    while (count() > std::max(maximum, 0)) {
        // onRemove gets a reference into the list, so it has to run before the entry is popped.
        onRemove(entries_.back());
        entries_.pop_back();
    }
}

// The pointers refer to the list's own strings and stay valid only while those entries remain in
// it.
std::vector<const std::string*> FileHistory::getFileList() const {
    std::vector<const std::string*> list;
    list.reserve(entries_.size());
    for (const auto& entry : entries_) list.push_back(&entry);
    return list;
}

std::string FileHistory::getFile(int index) const {
    if (index < 0 || index >= count()) return {};
    auto it = entries_.begin();
    std::advance(it, index);
    return *it;
}

void ProjectHistory::load() {
    clear();
    try {
        System::IniFile document;
        document.loadFile(file_);
        const auto section = document.getSection("project");
        if (!section.exists()) return;
        for (int i = 1; i <= defaultMaximum; ++i) {
            const std::string key = std::to_string(i);
            // A missing key is skipped without ending the loop, so later entries still load in
            // order.
            if (section.hasKey(key)) entries_.push_back(section.findValue(key).toString());
        }
    } catch (...) {
        // A broken history keeps what was read.
    }
}

void ProjectHistory::save() {
    try {
        System::IniFile::Save writer(System::FileName::expandPath(file_));
        writer.writeSection("project");
        int key = 1;
        for (const auto& entry : entries_) {
            // One entry the file cannot hold must not cost the others.
            if (hasLineBreak(entry)) {
                System::Log::warn("Edit::ProjectHistory::save", "history entry not saved (line break) : %s", entry);
                continue;
            }
            // The key advances only for entries that are written, so a skipped entry leaves no gap
            // in the numbering.
            writer.writeValue(std::to_string(key++), entry);
        }
        writer.close();
    } catch (...) {
        // Never reported: the history is a convenience.
    }
}

BackupHistory::BackupHistory(std::string folder) : folder_(std::move(folder)) {}

bool BackupHistory::isOwnBackupName(const std::string& path) {
    static const std::regex pattern(
        "^(AutoBackup|ExceptionBackup)_[0-9]+-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}[.]lmp2$");
    return std::regex_match(fileNamePart(path), pattern);
}

void BackupHistory::load() {
    clear();
    try {
        // The file found last ends up at the front, so the order of the list rests on the order
        // findFiles returns.
        for (const auto& entry : System::findFiles(System::FileName::expandPath(folder_) + "/*.lmp2"))
            if (isOwnBackupName(entry.path)) entries_.push_front(entry.path);
    } catch (...) {
        // A missing or unreadable folder lists nothing.
    }
}

// The result of std::remove is ignored, so an entry whose file is already gone still leaves the
// list.
void BackupHistory::onRemove(const std::string& path) {
    // Only the program's own files: the folder may hold projects the user put there.
    if (isOwnBackupName(path)) std::remove(path.c_str());
}

std::string BackupHistory::makeBackupPath(const char* prefix) const {
    const std::string path = System::FileName::makeTimestampFileName(folder_ + "/", prefix, "lmp2");
    try {
        System::File::createDirectory(System::FileName::getDirectory(path));
    } catch (...) {
        // The save that follows reports the failure.
    }
    return path;
}

void BackupHistory::updateAutoBackupTimer(const EditConfig& config) {
    // autoBackupFileMax only decides whether the timer runs; the list's limit is maximum, which
    // stays untouched here. An interval of 5 with the default unit gives 5 × 60000 = 300000 ms.
    if (config.autoBackup != 0 && config.autoBackupInterval > 0 && config.autoBackupFileMax > 0) {
        timer_.set(static_cast<std::uint32_t>(config.autoBackupInterval) * intervalUnitMs,
                   [this] { autoBackupProject(); });
    } else {
        timer_.clear();
    }
}

void BackupHistory::autoBackupProject() {
    const std::string path = makeBackupPath("AutoBackup");
    System::Log::info("Edit::BackupHistory::autoBackupProject", "auto backup : %s", path);
    // Listed only once written: a failed backup must not push a good one off the list.
    if (saveBackup && saveBackup(path)) add(path);
}

} // namespace Edit
