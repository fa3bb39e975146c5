#pragma once
// The outputs of the log: the debugger output (standard error here), the bounded list of lines
// that the log view shows, and a dated file "%Log%/lumora2_<date>_<time>.log". Each output has
// its own lowest level from the main ini section "Logger"; 0 switches it off. The program's
// wiring makes sink() the process-wide sink of System::Log while the Logger lives.
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/main_ini.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class Logger {
public:
    struct ViewLine {
        const System::Log::Type* type;
        std::string text;
    };

    // The settings of the "Logger" section.
    struct Settings {
        int maxViewLine = 200; // lines kept for the log view
        int maxFileNum = 5; // log files kept in %Log%, the current one included (at least 1)
        int viewLogLevel = 2; // lowest level shown in the view; 0 = none
        int fileLogLevel = 4; // lowest level written to the file; 0 = none
        int debuggerLogLevel = 0; // lowest level sent to standard error; 0 = none
    };

    // Receives whole formatted lines meant for the debugger output.
    using DebuggerOutput = std::function<void(const std::string& line)>;

    // Loads the settings from the main ini (taking a reference to it). Without an output, debugger
    // lines go to standard error.
    explicit Logger(DebuggerOutput debuggerOutput = {});
    // Closes the file and writes the settings into the main ini.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Formats the line and hands it to every output whose level it reaches. A line
    // logged while this thread is inside write() (by the code that writes) is dropped.
    void write(const System::Log::Type& type, const std::string& source, const std::string& text);
    // write() as a System::Log sink, which keeps the outputs alive for a line still in flight.
    System::Log::Sink sink() const;
    // Deletes the oldest "lumora2_*.log" files of %Log% beyond the setting, never the current one.
    void purgeOldLogFiles();

    // For the log view, each under the logger's lock: the lines (newest first) and the change
    // counter, which grows by one for every line added.
    void readViewLines(
        const std::function<void(const std::deque<ViewLine>& lines, std::uint32_t changeCount)>& reader) const;
    void clearViewLines();
    std::uint32_t changeCount() const;

    // The settings, changed under the logger's lock (the settings dialog).
    Settings settings() const;
    void changeSettings(const std::function<void(Settings&)>& change);

    // The file the lines go to; empty until the first line reached it.
    std::string currentFilePath() const;

    // The process-wide logger.
    template <typename... Args>
    static Logger& acquire(Args&&... args) {
        return System::Service<Logger>::acquire(std::forward<Args>(args)...);
    }
    static void release() { System::Service<Logger>::release(); }
    static Logger& get() { return System::Service<Logger>::get(); }

private:
    struct Core;
    std::shared_ptr<Core> core_; // shared with the installed sink, so a line in flight outlives us
    Setting::MainIniReference mainIni_;
    System::Config config_{"Logger"}; // declared last: saves while the main ini is still held
};
