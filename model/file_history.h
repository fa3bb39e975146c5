#pragma once
// Bounded lists of project files, newest first: the recent projects (kept in
// "%AppData%/history.ini") and the backups in the backup folder, which the auto-backup timer
// writes. An entry that falls off the end of a list goes to onRemove(); for backups that deletes
// the file.
#include "foundation/timer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace Edit {

class EditConfig;

class FileHistory {
public:
    static constexpr int defaultMaximum = 50;

    virtual ~FileHistory() = default;

    // Fills the list from its storage; a failure ends silently with what was read.
    virtual void load() {}
    // Writes the list to its storage; a failure ends silently.
    virtual void save() {}
    // An entry that trim() drops.
    virtual void onRemove(const std::string& path) { (void)path; }

    // Moves the path to the front (removing equal entries, compared exactly) and trims. A path
    // whose file-name part is empty adds nothing.
    void add(const std::string& path);
    // Drops the oldest entries beyond the maximum, each through onRemove().
    void trim();
    // Removes every entry without onRemove().
    void clear() { entries_.clear(); }

    std::vector<const std::string*> getFileList() const;
    // The entry at the index from the newest (0); empty outside the list.
    std::string getFile(int index) const;
    int count() const { return static_cast<int>(entries_.size()); }

    int maximum = defaultMaximum;

protected:
    std::list<std::string> entries_; // newest first
};

// The recent projects: section "project" of history.ini, keys "1" (newest) to "50".
class ProjectHistory : public FileHistory {
public:
    explicit ProjectHistory(std::string file = "%AppData%/history.ini") : file_(std::move(file)) {}
    void load() override;
    void save() override;

private:
    std::string file_;
};

// The program's own backups in the backup folder ("AutoBackup_..." and "ExceptionBackup_..."
// files); other files there are never listed or deleted.
class BackupHistory : public FileHistory {
public:
    // Writes the project to a backup path; false when the save failed.
    using SaveBackup = std::function<bool(const std::string& path)>;

    explicit BackupHistory(std::string folder = "%Backup%");
    void load() override;
    void onRemove(const std::string& path) override;

    // Runs the timer every "AutoBackupInterval" minutes while "AutoBackup", the interval and
    // "AutoBackupFileMax" are all above 0; stops it otherwise.
    void updateAutoBackupTimer(const EditConfig& config);
    void stopAutoBackupTimer() { timer_.clear(); }
    bool isAutoBackupTimerRunning() const { return timer_.id() != 0; }
    // One automatic backup: writes a new "AutoBackup" file and, once it is written, lists it
    // (which trims the oldest of the program's backups).
    void autoBackupProject();
    // A new time-stamped backup path in the backup folder for the prefix.
    std::string makeBackupPath(const char* prefix) const;

    SaveBackup saveBackup;
    // Milliseconds per interval unit; a minute, shorter only in tests.
    std::uint32_t intervalUnitMs = 60000;

    // Whether the file name is one the program gave a backup of its own.
    static bool isOwnBackupName(const std::string& path);

private:
    std::string folder_;
    System::Timer timer_;
};

} // namespace Edit
