#pragma once
// Every failure travels as a System::Exception whose text is ready to show to the user:
// what failed, a note, and the place (the qualified name of the failing operation).
// Building one also writes an ERROR line from the source "Exception".
#include "foundation/format.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace System {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& text) : std::runtime_error(text) {}
};

// The fixed failures the program reports without a system call behind them.
enum class ErrorCode : int {
    OutOfMemory = ENOMEM,
    ReadFault = EIO, // a read delivered less than asked for
    WriteFault = ENOSPC, // a write took less than it was given
    BrokenPipe = EPIPE,
    AlreadyExists = EEXIST,
};

// Filled when a guard catches a fault inside outside code (a plug-in, a codec).
struct StructuredExceptionInfo {
    const void* address = nullptr;
    std::uint32_t code = 0; // the signal number
    std::string module = "unknown"; // path of the library holding the address, as it was loaded
};

// Fills info for a fault of `signal` at `address`, naming the loaded library that holds it.
void fillStructuredExceptionInfo(int signal, const void* address, StructuredExceptionInfo& info);

// "<call>() failed." with the error number and its message in the note.
Exception buildSystemErrorException(std::string_view call, std::string_view place, int errorNumber);
// The same with errno of the calling thread.
Exception buildLastErrorException(std::string_view call, std::string_view place);
// The same shape for a library's own error code and message (GL, FFmpeg, EGL...).
Exception buildLibraryErrorException(std::string_view call, std::string_view place, long long code,
                                     std::string_view message);
// "<message of the error number>" at the place.
Exception buildErrorCodeException(std::string_view place, int errorNumber);
Exception buildErrorCodeException(std::string_view place, ErrorCode code);
// "<message>" with an optional note; an empty note still shows the note section.
Exception buildMessageException(std::string_view place, std::string_view message,
                                std::optional<std::string_view> note = std::nullopt);
Exception buildStructuredException(std::string_view call, std::string_view place, const StructuredExceptionInfo& info);
Exception buildPluginStructuredException(std::string_view call, std::string_view place,
                                         const StructuredExceptionInfo& info, std::string_view pluginName);

// "<message>" with a printf-formatted note.
template <typename... Args>
Exception buildFormattedException(std::string_view place, std::string_view message, std::string_view noteFormat,
                                  const Args&... args) {
    return buildMessageException(place, message, std::string_view(System::format(noteFormat, args...)));
}

// The text of a caught error, for reports and logs: what() of a standard exception, "unknown
// exception" for anything else. Without an argument, the exception being handled (in a catch
// block; outside one the answer is "unknown exception").
std::string exceptionText(const std::exception_ptr& error = std::current_exception());
std::string exceptionText(const std::exception& error);

} // namespace System
