#include "foundation/logger.h"

#include "foundation/file.h"
#include "foundation/file_name.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view logPrefix = "lumora2_";

void writeToStandardError(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool reaches(int setting, const System::Log::Type& type) { return setting > 0 && type.level >= setting; }

} // namespace

// Everything a line touches lives here, shared with the installed sink: a thread that took the
// sink just before the logger went away still writes into a living object.
struct Logger::Core {
    mutable std::mutex mutex;
    // The thread inside write() now; default (no thread) when none. Read without the lock by the
    // re-entry test, which only compares it with the calling thread.
    std::atomic<std::thread::id> writingThread{};
    Settings settings;
    Logger::DebuggerOutput debuggerOutput;
    System::Handle file;
    std::string filePath;
    std::deque<ViewLine> viewLines; // newest at the front
    std::uint32_t changeCount = 1;

    void write(const System::Log::Type& type, const std::string& source, const std::string& text);
    void appendViewLines(const System::Log::Type& type, const std::string& line);
    void purgeOldLogFiles();
    void writeFile(const std::string& line);
};

void Logger::Core::write(const System::Log::Type& type, const std::string& source, const std::string& text) {
    // Code that runs while this thread writes (an error built while opening the file) logs too;
    // that line cannot be written and is dropped.
    if (writingThread.load() == std::this_thread::get_id()) return;
    std::lock_guard lock(mutex);
    writingThread = std::this_thread::get_id();
    const std::string line = System::Log::formatLine(type, source, text);
    try {
        if (reaches(settings.debuggerLogLevel, type)) debuggerOutput(line);
        if (reaches(settings.viewLogLevel, type)) appendViewLines(type, line);
        if (reaches(settings.fileLogLevel, type)) writeFile(line);
    } catch (...) {
        // Already logged where it was built; a file that did not open is tried again by the next line.
    }
    writingThread = std::thread::id();
}

void Logger::Core::appendViewLines(const System::Log::Type& type, const std::string& line) {
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find_first_of("\r\n", start);
        if (end == std::string::npos) end = line.size();
        if (end > start) {
            viewLines.push_front({&type, line.substr(start, end - start)});
            ++changeCount;
        }
        start = end + 1;
    }
    const std::size_t limit = static_cast<std::size_t>(std::max(settings.maxViewLine, 0));
    while (viewLines.size() > limit) viewLines.pop_back();
}

void Logger::Core::purgeOldLogFiles() {
    // Only our own dated files take part: other programs' logs in the folder are not ours to
    // delete, and the file being written is always kept.
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, System::FileName::expandPath("%Log%/*.log"),
                            System::FileName::expandPath("%Log%"));
    std::vector<std::string> older;
    for (const auto& entry : entries) {
        const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
        if (name.compare(0, logPrefix.size(), logPrefix) != 0 || entry.path == filePath) continue;
        older.push_back(entry.path);
    }
    // The dated names sort oldest first.
    std::sort(older.begin(), older.end());
    const std::size_t keepOlder = static_cast<std::size_t>(std::max(settings.maxFileNum, 1) - 1);
    if (older.size() <= keepOlder) return;
    for (std::size_t i = 0; i < older.size() - keepOlder; ++i) {
        std::error_code ignored;
        std::filesystem::remove(older[i], ignored);
    }
}

void Logger::Core::writeFile(const std::string& line) {
    if (!file) {
        std::string path = System::FileName::makeTimestampFileName("%Log%/", "lumora2", "log");
        System::File::open(file, path, System::File::Mode::WriteShared);
        filePath = std::move(path);
        purgeOldLogFiles();
    }
    System::File::write(file, line.data(), line.size());
}

Logger::Logger(DebuggerOutput debuggerOutput) : core_(std::make_shared<Core>()) {
    core_->debuggerOutput = debuggerOutput ? std::move(debuggerOutput) : DebuggerOutput(writeToStandardError);
    Settings& settings = core_->settings;
    config_.addInt("MaxViewLine", settings.maxViewLine, 200);
    config_.addInt("MaxFileNum", settings.maxFileNum, 5);
    config_.addInt("ViewLogLevel", settings.viewLogLevel, 2);
    config_.addInt("FileLogLevel", settings.fileLogLevel, 4);
    config_.addInt("DebuggerLogLevel", settings.debuggerLogLevel, 0);
    config_.attach(*mainIni_);
}

Logger::~Logger() {
    std::lock_guard lock(core_->mutex);
    core_->file.reset();
}

void Logger::write(const System::Log::Type& type, const std::string& source, const std::string& text) {
    core_->write(type, source, text);
}

System::Log::Sink Logger::sink() const {
    // The sink holds the core alone; the Logger may be gone by the time a late line arrives.
    return [core = core_](const System::Log::Type& type, const std::string& source, const std::string& text) {
        core->write(type, source, text);
    };
}

void Logger::purgeOldLogFiles() {
    std::lock_guard lock(core_->mutex);
    core_->purgeOldLogFiles();
}

void Logger::readViewLines(
    const std::function<void(const std::deque<ViewLine>& lines, std::uint32_t changeCount)>& reader) const {
    std::lock_guard lock(core_->mutex);
    reader(core_->viewLines, core_->changeCount);
}

void Logger::clearViewLines() {
    std::lock_guard lock(core_->mutex);
    core_->viewLines.clear();
}

std::uint32_t Logger::changeCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->changeCount;
}

Logger::Settings Logger::settings() const {
    std::lock_guard lock(core_->mutex);
    return core_->settings;
}

void Logger::changeSettings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(core_->mutex);
    change(core_->settings);
}

std::string Logger::currentFilePath() const {
    std::lock_guard lock(core_->mutex);
    return core_->filePath;
}
