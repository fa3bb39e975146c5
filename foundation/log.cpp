#include "foundation/log.h"

#include "foundation/hook.h"
#include "foundation/string_util.h"

#include <fmt/printf.h>

#include <memory>

namespace System::Log {

const Type VERBOSE{"VERBOSE", 1, 0xCCCCCC};
const Type INFO{"INFO", 2, 0xFFFFFF};
const Type WARN{"WARN", 3, 0xFFFF7F};
const Type ERROR{"ERROR", 4, 0xFF7F7F};
const Type SCRIPT{"SCRIPT", 2, 0x7FFF7F};

namespace {

constexpr std::size_t lineLimit = 1023;

// The sink is swapped rarely (logger start and end) and read on every line from any thread:
// readers take a copy of the pointer and call it outside the lock, so a sink that logs again (or
// a slow file write) never blocks the swap.
// Built on first use, so that a line logged at static initialisation finds it; registered at start.
System::Hook<std::shared_ptr<const Sink>>& currentSink() {
    static System::Hook<std::shared_ptr<const Sink>> sink{
        {"System::Log::setSink", "logger", "lines are formatted and dropped"}};
    return sink;
}
[[maybe_unused]] const auto& sinkRegistered = currentSink();

} // namespace

void setSink(Sink sink) { currentSink().set(sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr); }

void write(const Type& type, std::string_view source, std::string_view text) {
    const std::shared_ptr<const Sink> sink = currentSink().get();
    std::string message = text.size() > lineLimit ? cutToCodePoints(text, lineLimit) : std::string(text);
    if (!sink) {
        // The discarding sink: the line is still formatted, so that logging before the logger
        // exists behaves like logging after it, minus the output.
        (void)formatLine(type, source, message);
        return;
    }
    (*sink)(type, std::string(source), message);
}

std::string formatLine(const Type& type, std::string_view source, std::string_view text, const std::tm& localTime) {
    std::string line = fmt::sprintf("[%02d/%02d %02d:%02d:%02d] [%s] [%s] %s", localTime.tm_mon + 1, localTime.tm_mday,
                                    localTime.tm_hour, localTime.tm_min, localTime.tm_sec, type.name,
                                    std::string(source), std::string(text));
    if (line.size() > lineLimit) line = cutToCodePoints(line, lineLimit);
    line += '\n';
    return line;
}

std::string formatLine(const Type& type, std::string_view source, std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return formatLine(type, source, text, local);
}

} // namespace System::Log
