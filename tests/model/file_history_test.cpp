/*
 * Tests the recent-file lists, from the plain ordered list to the two kinds built on it. The
 * project list is checked through the text of history.ini, read and written in a test data folder.
 * The backup list is checked against real files in a Backup folder, because dropping one of its
 * entries can delete a file. Most checks flatten a history with entries() and compare paths in
 * list order.
 */
#include "foundation/file_name.h"
#include "model/edit_config.h"
#include "model/file_history.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies the strings behind the pointers, so lists compare by text and the result stays usable
// after the history changes.
std::vector<std::string> entries(const Edit::FileHistory& history) {
    std::vector<std::string> list;
    for (const auto* entry : history.getFileList()) list.push_back(*entry);
    return list;
}

// Records what the trim drops.
class RecordingHistory : public Edit::FileHistory {
public:
    // Takes the place of the base's hook, so a test can tell a trimmed entry from one that merely
    // moved.
    void onRemove(const std::string& path) override { removed.push_back(path); }
    std::vector<std::string> removed;
};

TEST(FileHistoryTest, AddMovesToTheFrontAndKeepsOtherCase) {
    RecordingHistory history;
    // Each add goes to the front, which gives 3, 2, 1; adding 1 again moves it and gives 1, 3, 2.
    for (const char* path : {"/a/1.lmp2", "/a/2.lmp2", "/a/3.lmp2"}) history.add(path);
    history.add("/a/1.lmp2");
    EXPECT_EQ(entries(history), (std::vector<std::string>{"/a/1.lmp2", "/a/3.lmp2", "/a/2.lmp2"}));
    // Paths are compared with case, so this is a fourth entry and not a move of "/a/2.lmp2".
    history.add("/a/2.LMP2");
    EXPECT_EQ(history.getFile(0), "/a/2.LMP2");
    EXPECT_EQ(history.count(), 4);
    // A path ending in a slash and an empty path are both ignored, so the count stays at 4.
    history.add("/a/folder/");
    history.add("");
    EXPECT_EQ(history.count(), 4);
    // Moving an entry to the front does not go through onRemove.
    EXPECT_TRUE(history.removed.empty());
}

TEST(FileHistoryTest, TrimDropsTheOldestThroughOnRemove) {
    RecordingHistory history;
    // The fourth add exceeds this limit and drops "/1" within add itself; the test makes no
    // separate trim call.
    history.maximum = 3;
    for (const char* path : {"/1", "/2", "/3", "/4"}) history.add(path);
    EXPECT_EQ(entries(history), (std::vector<std::string>{"/4", "/3", "/2"}));
    EXPECT_EQ(history.removed, (std::vector<std::string>{"/1"}));
    // Indexes outside 0 to 2 give an empty string instead of failing.
    EXPECT_EQ(history.getFile(-1), "");
    EXPECT_EQ(history.getFile(3), "");
    EXPECT_EQ(history.getFile(2), "/2");
    history.clear();
    EXPECT_EQ(history.count(), 0);
    // Still the single entry from the trim: clear empties the list without calling onRemove.
    EXPECT_EQ(history.removed.size(), 1u);
}

TEST(ProjectHistoryTest, ReadsKeysOneToFiftyAndSkipsGaps) {
    TestSupport::DataFolder data;
    // Key 2 is missing and key 51 lies past the last one read. The list closes the gap, so the
    // path of key 3 becomes the second entry.
    data.write("history.ini", "[project]\r\n1=/p/first.lmp2\r\n3=/p/third.lmp2\r\n51=/p/late.lmp2\r\n");
    Edit::ProjectHistory history;
    history.load();
    EXPECT_EQ(entries(history), (std::vector<std::string>{"/p/first.lmp2", "/p/third.lmp2"}));
}

TEST(ProjectHistoryTest, SavesInListOrderAndLoadsBack) {
    TestSupport::DataFolder data;
    {
        Edit::ProjectHistory history;
        history.add("/p/old.lmp2");
        history.add("/p/new.lmp2");
        history.save();
    }
    // Key 1 is the front of the list, the path added last, so loading the keys in order restores
    // the same list.
    EXPECT_EQ(data.read("history.ini"), "[project]\r\n1=/p/new.lmp2\r\n2=/p/old.lmp2\r\n");
    Edit::ProjectHistory again;
    again.load();
    EXPECT_EQ(entries(again), (std::vector<std::string>{"/p/new.lmp2", "/p/old.lmp2"}));
}

TEST(ProjectHistoryTest, AnEntryTheFileCannotHoldIsSkippedAlone) {
    TestSupport::DataFolder data;
    TestSupport::CapturedLog log;
    {
        Edit::ProjectHistory history;
        history.add("/p/old.lmp2");
        // A line break inside a value would split it over two lines of the file. Save leaves the
        // entry out with one warning and numbers the rest without a gap, so the old path gets key
        // 2, not 3.
        history.add("/p/two\nlines.lmp2");
        history.add("/p/new.lmp2");
        history.save();
    }
    EXPECT_EQ(data.read("history.ini"), "[project]\r\n1=/p/new.lmp2\r\n2=/p/old.lmp2\r\n");
    EXPECT_EQ(log.find("WARN", "Edit::ProjectHistory::save").size(), 1u);
}

TEST(ProjectHistoryTest, MissingFileGivesAnEmptyList) {
    TestSupport::DataFolder data;
    Edit::ProjectHistory history;
    // Load replaces the list, so this entry is gone afterwards even though there is no file to
    // read.
    history.add("/p/x.lmp2");
    history.load();
    EXPECT_EQ(history.count(), 0);
}

// Gives each test its own data folder with a Backup folder inside. SetUp has to create it before
// put writes there.
class BackupHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(backup()); }
    fs::path backup() const { return data.path() / "Backup"; }
    void put(const std::string& name) const { TestSupport::writeFile(backup() / name, "x"); }
    bool present(const std::string& name) const { return fs::exists(backup() / name); }
    std::string full(const std::string& name) const { return (backup() / name).string(); }

    TestSupport::DataFolder data;
};

TEST_F(BackupHistoryTest, ListsOnlyTheProgramsOwnBackupsNewestFirst) {
    put("AutoBackup_2026-01-01_10-00-00-000.lmp2");
    put("AutoBackup_2026-01-02_10-00-00-000.lmp2");
    put("ExceptionBackup_2026-01-01_09-00-00-000.lmp2");
    // These three are left out: one has no backup prefix, one has no time stamp after the prefix,
    // and one has the wrong extension.
    put("notes.lmp2");
    put("AutoBackup_copy.lmp2");
    put("AutoBackup_2026-01-03_10-00-00-000.txt");
    Edit::BackupHistory history;
    history.load();
    // The ExceptionBackup of 01-01 stands before the AutoBackup of 01-02, so the date in the name
    // does not decide between the two kinds. Descending names and last written first would both
    // give this order here.
    EXPECT_EQ(entries(history), (std::vector<std::string>{full("ExceptionBackup_2026-01-01_09-00-00-000.lmp2"),
                                                          full("AutoBackup_2026-01-02_10-00-00-000.lmp2"),
                                                          full("AutoBackup_2026-01-01_10-00-00-000.lmp2")}));
}

TEST_F(BackupHistoryTest, MaximumZeroDeletesOursAndNothingElse) {
    put("AutoBackup_2026-01-01_10-00-00-000.lmp2");
    put("ExceptionBackup_2026-01-01_09-00-00-000.lmp2");
    put("notes.lmp2");
    Edit::BackupHistory history;
    history.load();
    // With a maximum of 0 no entry may stay, so trim drops both and their files go with them. The
    // notes file was not listed by load and remains.
    history.maximum = 0;
    history.trim();
    EXPECT_EQ(history.count(), 0);
    EXPECT_FALSE(present("AutoBackup_2026-01-01_10-00-00-000.lmp2"));
    EXPECT_FALSE(present("ExceptionBackup_2026-01-01_09-00-00-000.lmp2"));
    EXPECT_TRUE(present("notes.lmp2"));
}

TEST_F(BackupHistoryTest, ForeignPathsAddedToTheListAreNeverDeleted) {
    put("notes.lmp2");
    Edit::BackupHistory history;
    history.maximum = 1;
    history.add(full("notes.lmp2"));
    // This second add pushes notes.lmp2 out of a list of one. The entry goes but the file stays,
    // because its name is not that of a backup. The path added here has no file behind it; add
    // takes it all the same.
    history.add(full("AutoBackup_2026-01-01_10-00-00-000.lmp2"));
    EXPECT_EQ(history.count(), 1);
    EXPECT_TRUE(present("notes.lmp2"));
}

TEST_F(BackupHistoryTest, AutoBackupListsAFileOnlyOnceItIsWritten) {
    Edit::BackupHistory history;
    std::vector<std::string> written;
    bool succeed = false;
    // Takes the place of the real save: it records the path it is given and reports the result the
    // test has chosen.
    history.saveBackup = [&](const std::string& path) {
        written.push_back(path);
        return succeed;
    };
    history.autoBackupProject();
    // Asserted, not just expected, because the first element is read below.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(history.count(), 0);
    EXPECT_TRUE(Edit::BackupHistory::isOwnBackupName(written[0]));
    EXPECT_EQ(fs::path(written[0]).parent_path(), backup());
    succeed = true;
    history.autoBackupProject();
    ASSERT_EQ(written.size(), 2u);
    // The failed first attempt has left no entry behind; only the second path is listed.
    EXPECT_EQ(entries(history), (std::vector<std::string>{written[1]}));
}

TEST_F(BackupHistoryTest, TimerRunsOnlyWithBackupIntervalAndMaximum) {
    struct Case {
        int autoBackup, interval, fileMax;
        bool running;
    };
    // The first case starts the timer, and each of the others spoils one value. The second
    // therefore also shows that a running timer is stopped when the setting is switched off.
    const Case cases[] = {{1, 5, 10, true}, {0, 5, 10, false}, {1, 0, 10, false}, {1, 5, 0, false}, {1, -1, 10, false}};
    Edit::EditConfig config;
    Edit::BackupHistory history;
    for (const auto& c : cases) {
        config.autoBackup = c.autoBackup;
        config.autoBackupInterval = c.interval;
        config.autoBackupFileMax = c.fileMax;
        history.updateAutoBackupTimer(config);
        EXPECT_EQ(history.isAutoBackupTimerRunning(), c.running) << c.autoBackup << c.interval << c.fileMax;
    }
    // The last case has already left the timer stopped, so this calls stop with none running.
    history.stopAutoBackupTimer();
    EXPECT_FALSE(history.isAutoBackupTimerRunning());
}

} // namespace
