#pragma once
// The writing side of the log: line types, the logging functions and the one process-wide sink.
// The Logger installs its sink once the settings are loaded; until then, and after it is gone,
// lines are formatted and dropped.
#include "foundation/format.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace System::Log {

struct Type {
    const char* name;
    int level;
    std::uint32_t colour; // 0xRRGGBB used by the log view
};

extern const Type VERBOSE;
extern const Type INFO;
extern const Type WARN;
extern const Type ERROR;
extern const Type SCRIPT; // lines from scripts; the level of INFO

// Receives (type, source, text); must be safe to call from any thread.
using Sink = std::function<void(const Type& type, const std::string& source, const std::string& text)>;

// Installs a sink; an empty function puts the discarding sink back.
void setSink(Sink sink);

// Cuts the text to 1023 characters and hands it to the sink.
void write(const Type& type, std::string_view source, std::string_view text);

// "[MM/DD hh:mm:ss] [TYPE] [source] text\n", cut to 1023 characters before the final line feed.
std::string formatLine(const Type& type, std::string_view source, std::string_view text, const std::tm& localTime);
// The same at the current local time.
std::string formatLine(const Type& type, std::string_view source, std::string_view text);

template <typename... Args>
void verbose(std::string_view source, std::string_view formatText, const Args&... args) {
    write(VERBOSE, source, System::format(formatText, args...));
}
template <typename... Args>
void info(std::string_view source, std::string_view formatText, const Args&... args) {
    write(INFO, source, System::format(formatText, args...));
}
template <typename... Args>
void warn(std::string_view source, std::string_view formatText, const Args&... args) {
    write(WARN, source, System::format(formatText, args...));
}
template <typename... Args>
void error(std::string_view source, std::string_view formatText, const Args&... args) {
    write(ERROR, source, System::format(formatText, args...));
}
// The source is the script's name.
template <typename... Args>
void script(std::string_view scriptName, std::string_view formatText, const Args&... args) {
    write(SCRIPT, scriptName, System::format(formatText, args...));
}

} // namespace System::Log
