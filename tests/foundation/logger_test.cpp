/*
 * Sends lines to the logger and looks at what comes out at its three outputs: the debugger
 * callback, the view and the log file. LoggerScope holds the order of setup and teardown; the two
 * tests that need a callback of their own build the Logger by hand. MainIni and the log's sink are
 * shared by the whole process, so a test must end with no sink installed and MainIni released, or
 * the next one starts with its leftovers.
 */
#include "foundation/logger.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A logger on a fresh data folder with the given "Logger" section, collecting its debugger lines,
// installed as the log's sink the way the program's wiring installs it.
class LoggerScope {
public:
    // The ini is loaded before the Logger is made, so that the section's values are there for it.
    // An empty section writes no ini here and leaves the defaults. The callback keeps this, which
    // holds because the class can be neither copied nor moved.
    explicit LoggerScope(const TestSupport::DataFolder& folder, const std::string& section = "") {
        if (!section.empty()) folder.write("lumora2.ini", "[Logger]\r\n" + section);
        Setting::MainIni::acquire().loadFile(folder.file("lumora2.ini"));
        logger_ = std::make_unique<Logger>([this](const std::string& line) { debuggerLines.push_back(line); });
        System::Log::setSink(logger_->sink());
    }
    // The order matters: first no new line can be sent to the logger, then the logger goes while
    // MainIni is still held, and MainIni, which may save its file, is released last.
    ~LoggerScope() {
        System::Log::setSink({});
        logger_.reset();
        Setting::MainIni::release();
    }
    Logger& operator*() { return *logger_; }
    Logger* operator->() { return logger_.get(); }

    // Copies the texts inside the callback, as the lines are only handed out there. The newest
    // comes first.
    std::vector<std::string> viewTexts() {
        std::vector<std::string> texts;
        logger_->readViewLines([&](const std::deque<Logger::ViewLine>& lines, std::uint32_t) {
            for (const auto& line : lines) texts.push_back(line.text);
        });
        return texts;
    }
    // An empty path means that no log file has been made, which gives an empty text.
    std::string fileText() {
        const std::string path = logger_->currentFilePath();
        return path.empty() ? std::string() : TestSupport::readFile(path);
    }

    std::vector<std::string> debuggerLines;

private:
    std::unique_ptr<Logger> logger_;
};

// Directory order is unspecified, so the names are sorted. The dates in our log names run from
// year to millisecond with leading zeros, so name order is also age order. Throws if there is no
// Log folder.
std::vector<std::string> logFolderNames(const TestSupport::DataFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path() / "Log"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Logger, LevelRouting) {
    struct Case {
        const char* section;
        const System::Log::Type& type;
        bool debugger, view, file;
    };
    using namespace System::Log;
    // A line passes when its type's level is at least the output's. With FileLogLevel=2, SCRIPT
    // (2) is written and VERBOSE (1) is not; 5 lies above ERROR (4).
    const Case cases[] = {
        // The defaults: the view from INFO, the file from ERROR, the debugger never.
        {"", VERBOSE, false, false, false},
        {"", INFO, false, true, false},
        {"", SCRIPT, false, true, false},
        {"", WARN, false, true, false},
        {"", ERROR, false, true, true},
        // 0 switches an output off, even for errors; 5 shows nothing.
        {"ViewLogLevel=0\r\nFileLogLevel=0\r\n", ERROR, false, false, false},
        {"DebuggerLogLevel=1\r\n", VERBOSE, true, false, false},
        {"DebuggerLogLevel=5\r\nViewLogLevel=5\r\nFileLogLevel=5\r\n", ERROR, false, false, false},
        {"FileLogLevel=2\r\n", SCRIPT, false, true, true},
        {"FileLogLevel=2\r\n", VERBOSE, false, false, false},
    };
    for (const auto& c : cases) {
        // A new folder and logger for each case, so an output holds one line or none.
        TestSupport::DataFolder folder;
        LoggerScope logger(folder, c.section);
        System::Log::write(c.type, "Test", "routed");
        const std::string label = std::string(c.section) + " " + c.type.name;
        EXPECT_EQ(logger.debuggerLines.size(), c.debugger ? 1u : 0u) << label;
        EXPECT_EQ(logger.viewTexts().size(), c.view ? 1u : 0u) << label;
        EXPECT_EQ(!logger.fileText().empty(), c.file) << label;
        // A run whose lines all stay below the file's level makes no file.
        EXPECT_EQ(logFolderNames(folder).size(), c.file ? 1u : 0u) << label;
    }
}

TEST(Logger, FileNameAndLineFormat) {
    TestSupport::DataFolder folder;
    LoggerScope logger(folder);
    System::Log::error("Edit::EditService::saveProject", "failed %d", 7);
    System::Log::error("Other", "second");
    const std::string path = logger->currentFilePath();
    EXPECT_EQ(fs::path(path).parent_path(), folder.path() / "Log");
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex(R"(lumora2_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d{3}\.log)")))
        << path;
    // The match has to cover the whole file, so a heading or any extra line would fail too.
    const std::regex lines(
        R"(\[\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] \[ERROR\] \[Edit::EditService::saveProject\] failed 7\n)"
        R"(\[\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] \[ERROR\] \[Other\] second\n)");
    EXPECT_TRUE(std::regex_match(logger.fileText(), lines)) << logger.fileText();
}

TEST(Logger, MultiLineMessageGivesOneViewLinePerNonEmptyLine) {
    TestSupport::DataFolder folder;
    LoggerScope logger(folder);
    const std::uint32_t before = logger->changeCount();
    System::Log::info("Src", "first\n\nsecond");
    const auto texts = logger.viewTexts();
    ASSERT_EQ(texts.size(), 2u);
    // Only the first line of a message carries the time, type and source; the later ones are bare
    // text.
    EXPECT_EQ(texts[0], "second"); // the newest at the front
    EXPECT_TRUE(std::regex_match(texts[1], std::regex(R"(\[\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] \[INFO\] \[Src\] first)")))
        << texts[1];
    // The count goes up by one for each view line added; the empty line adds none.
    EXPECT_EQ(logger->changeCount(), before + 2);
    logger->readViewLines([](const std::deque<Logger::ViewLine>& lines, std::uint32_t) {
        // Each view line points to its type, so even "second", which has no heading, can be told
        // as INFO.
        EXPECT_EQ(lines.front().type, &System::Log::INFO);
    });
}

TEST(Logger, ViewKeepsMaxViewLineNewestLines) {
    TestSupport::DataFolder folder;
    LoggerScope logger(folder, "MaxViewLine=3\r\n");
    for (int i = 0; i < 5; ++i) System::Log::info("Src", "line %d", i);
    const auto texts = logger.viewTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("line 4"), std::string::npos);
    EXPECT_NE(texts[2].find("line 2"), std::string::npos);
    logger->clearViewLines();
    EXPECT_TRUE(logger.viewTexts().empty());
}

TEST(Logger, PurgeKeepsMaxFileNumOwnFilesAndLeavesOthersAlone) {
    struct Case {
        const char* section;
        std::size_t ownFilesLeft; // the new file included
    };
    // Six old files and the new one make seven. The default leaves 5 and a limit of 50 all 7; 0
    // and -3 still leave 1, the file being written.
    const Case cases[] = {
        {"", 5}, {"MaxFileNum=2\r\n", 2}, {"MaxFileNum=0\r\n", 1}, {"MaxFileNum=-3\r\n", 1}, {"MaxFileNum=50\r\n", 7}};
    for (const auto& c : cases) {
        TestSupport::DataFolder folder;
        // Six older files of ours, one of somebody else's, one of ours that is not a log.
        for (int day = 1; day <= 6; ++day)
            folder.write("Log/lumora2_2020-01-0" + std::to_string(day) + "_10-00-00-000.log", "old\n");
        folder.write("Log/zz.log", "foreign\n");
        folder.write("Log/lumora2_notes.txt", "keep\n");
        LoggerScope logger(folder, c.section);
        System::Log::error("Src", "new");
        const auto names = logFolderNames(folder);
        // Both the beginning and the ending must fit: zz.log fails the first, lumora2_notes.txt
        // the second.
        std::vector<std::string> own;
        for (const auto& name : names)
            if (name.rfind("lumora2_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
                own.push_back(name);
        EXPECT_EQ(own.size(), c.ownFilesLeft) << c.section;
        // The current file is always among them, and the survivors are the newest.
        EXPECT_NE(std::find(own.begin(), own.end(), fs::path(logger->currentFilePath()).filename().string()),
                  own.end());
        // The new file sorts last, so the one before it must be the newest of the old ones.
        if (c.ownFilesLeft >= 2) {
            EXPECT_EQ(own[own.size() - 2], "lumora2_2020-01-06_10-00-00-000.log") << c.section;
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "zz.log"), names.end()) << c.section;
        EXPECT_NE(std::find(names.begin(), names.end(), "lumora2_notes.txt"), names.end()) << c.section;
        // "new" and its line feed are the last 4 characters, so the first match must also be the
        // end of the file.
        EXPECT_EQ(logger.fileText().find("new"), logger.fileText().size() - 4);
    }
}

TEST(Logger, LinesLoggedWhileWritingAreDroppedNotDeadlocked) {
    TestSupport::DataFolder folder;
    Setting::MainIni::acquire();
    int nested = 0;
    {
        Logger logger([&](const std::string&) {
            ++nested;
            System::Log::error("Inner", "from inside the sink"); // would lock the logger again
        });
        // Must be installed for the callback's own line to come back to this logger.
        System::Log::setSink(logger.sink());
        // The debugger output is off by default, and the callback would never run.
        logger.changeSettings([](Logger::Settings& s) { s.debuggerLogLevel = 1; });
        System::Log::info("Outer", "one");
        // The inner ERROR would pass level 1 as well, so a count of 1 shows that it was dropped.
        EXPECT_EQ(nested, 1);
        // Other threads still get through.
        std::thread other([] { System::Log::info("Thread", "two"); });
        // The join comes before the count is read, so a plain int is enough.
        other.join();
        EXPECT_EQ(nested, 2);
        System::Log::setSink({});
    }
    Setting::MainIni::release();
}

TEST(Logger, FileThatCannotBeCreatedIsRetriedByTheNextLine) {
    TestSupport::DataFolder folder;
    // The log file is made by the first line that needs it, so the folder can still be swapped
    // after the logger is up.
    LoggerScope logger(folder);
    // A file where the log folder should be stops any creation, whoever runs the test.
    fs::remove_all(folder.path() / "Log");
    folder.write("Log", "in the way");
    System::Log::error("Src", "lost");
    EXPECT_TRUE(logger->currentFilePath().empty());
    fs::remove(folder.path() / "Log");
    fs::create_directory(folder.path() / "Log");
    System::Log::error("Src", "kept");
    EXPECT_NE(logger.fileText().find("kept"), std::string::npos);
    // A line that found no file is not kept for later.
    EXPECT_EQ(logger.fileText().find("lost"), std::string::npos);
}

TEST(Logger, SettingsAreWrittenBackAndTheSinkRemovedAtRelease) {
    TestSupport::DataFolder folder;
    {
        LoggerScope logger(folder, "MaxFileNum=9x\r\nMaxViewLine=\r\n");
        // "9x" is read up to the first character that is no digit, giving 9; an empty value gives
        // the default of 200.
        EXPECT_EQ(logger->settings().maxFileNum, 9);
        EXPECT_EQ(logger->settings().maxViewLine, 200);
        // Has to be set while the scope lives: its end releases MainIni, and the file is read
        // after that.
        Setting::MainIni::get().setSaveOnDestroy(true);
    }
    const std::string written = folder.read("lumora2.ini");
    EXPECT_NE(written.find("MaxViewLine=200\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("MaxFileNum=9\r\n"), std::string::npos) << written;
    // A setting the ini did not name is written with its default.
    EXPECT_NE(written.find("DebuggerLogLevel=0\r\n"), std::string::npos) << written;
    System::Log::error("After", "dropped without a logger"); // must not crash
}

TEST(Logger, ItsSinkStillWritesALateLineAfterTheLoggerWent) {
    TestSupport::DataFolder folder;
    Setting::MainIni::acquire();
    std::vector<std::string> lines;
    // Both the sink and the lines stand outside the block, since the callback still fills the
    // lines after the logger has gone.
    System::Log::Sink sink;
    {
        Logger logger([&](const std::string& line) { lines.push_back(line); });
        logger.changeSettings([](Logger::Settings& s) { s.debuggerLogLevel = 1; });
        sink = logger.sink();
    }
    // Called directly, as a thread would that had fetched the sink just before the logger went.
    // The line still passes the level set above and reaches the callback, so the sink must itself
    // keep alive what it uses.
    sink(System::Log::INFO, "Late", "a line in flight");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[INFO] [Late] a line in flight"), std::string::npos) << lines[0];
    Setting::MainIni::release();
}

} // namespace
