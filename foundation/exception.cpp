/*
 * Turns a failed call, an error number, a plain message or a caught fault into an exception whose
 * text has the message first, then an optional note, then the place. Each builder writes its log
 * line before it returns the exception and leaves the throwing to the caller, so building one just
 * to log it works too. The errno variants funnel into buildLibraryErrorException, and every
 * exception leaves through make, which bounds its text. exceptionText goes the other way, from a
 * caught error back to text.
 */
#include "foundation/exception.h"

#include "foundation/log.h"
#include "foundation/string_util.h"

#include <dlfcn.h>
#include <fmt/printf.h>

#include <cstring>

namespace System {
namespace {

constexpr std::size_t textLimit = 1023;
constexpr std::string_view logSource = "Exception";

// The result is a std::string, so the message is copied out before the local buffer goes away.
std::string errorMessage(int errorNumber) {
    char buffer[256];
    // GNU strerror_r returns the message, which may not be in the buffer.
    const char* message = strerror_r(errorNumber, buffer, sizeof(buffer));
    return message ? message : "unknown error";
}

// 16 upper-case hex digits, as pointers are shown on every platform the texts were made for.
std::string pointerText(const void* address) {
    return fmt::format("{:016X}", reinterpret_cast<std::uintptr_t>(address));
}

Exception make(std::string text) {
    // Only the user's text is bounded here; the log line was written earlier from the separate
    // parts.
    if (text.size() > textLimit) text = cutToCodePoints(text, textLimit);
    return Exception(text);
}

} // namespace

void fillStructuredExceptionInfo(int signal, const void* address, StructuredExceptionInfo& info) {
    info.code = static_cast<std::uint32_t>(signal);
    info.address = address;
    // Set before the lookup, so a null address or one in no loaded library keeps "unknown".
    info.module = "unknown";
    Dl_info found{};
    if (address && dladdr(address, &found) && found.dli_fname && *found.dli_fname) {
        // The path as the library was loaded, so that the user finds the file that failed.
        info.module = cutToCodePoints(found.dli_fname, 255);
    }
}

Exception buildSystemErrorException(std::string_view call, std::string_view place, int errorNumber) {
    return buildLibraryErrorException(call, place, errorNumber, errorMessage(errorNumber));
}

Exception buildLastErrorException(std::string_view call, std::string_view place) {
    // errno is read here, before any logging can change it; callers must likewise make no other
    // call between the failure and this one.
    return buildSystemErrorException(call, place, errno);
}

Exception buildLibraryErrorException(std::string_view call, std::string_view place, long long code,
                                     std::string_view message) {
    std::string c(call), p(place), m(message);
    Log::error(logSource, "%s() failed in %s() [%s] (error: %d)", c, p, m, code);
    return make(fmt::sprintf("%s() failed.\n\n[Note]\nerror: %d\n%s\n\n[Place]\n%s()", c, code, m, p));
}

Exception buildErrorCodeException(std::string_view place, int errorNumber) {
    std::string p(place), m = errorMessage(errorNumber);
    Log::error(logSource, "%s in %s()", m, p);
    return make(fmt::sprintf("%s\n\n[Place]\n%s()", m, p));
}

Exception buildErrorCodeException(std::string_view place, ErrorCode code) {
    // The enumerators are errno values, so ReadFault gives the system's message for EIO.
    return buildErrorCodeException(place, static_cast<int>(code));
}

Exception buildMessageException(std::string_view place, std::string_view message,
                                std::optional<std::string_view> note) {
    std::string p(place), m(message);
    if (!note) {
        Log::error(logSource, "%s in %s()", m, p);
        return make(fmt::sprintf("%s\n\n[Place]\n%s()", m, p));
    }
    // The note is bounded by itself first, which also keeps the log line short; make then applies
    // the limit again to the whole text.
    std::string n = cutToCodePoints(*note, textLimit);
    Log::error(logSource, "%s in %s() [%s]", m, p, n);
    return make(fmt::sprintf("%s\n\n[Note]\n%s\n\n[Place]\n%s()", m, n, p));
}

Exception buildStructuredException(std::string_view call, std::string_view place, const StructuredExceptionInfo& info) {
    std::string c(call), p(place), address = pointerText(info.address);
    // The code is padded to eight hex digits: signal 11 shows as 0x0000000B.
    Log::error(logSource, "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s]", c, p, info.code,
               address, info.module);
    return make(
        fmt::sprintf("%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%s\nModule: %s\n\n[Place]\n%s()", c,
                     info.code, address, info.module, p));
}

Exception buildPluginStructuredException(std::string_view call, std::string_view place,
                                         const StructuredExceptionInfo& info, std::string_view pluginName) {
    std::string c(call), p(place), plugin(pluginName), address = pointerText(info.address);
    Log::error(logSource, "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s Plugin: %s]", c, p,
               info.code, address, info.module, plugin);
    return make(fmt::sprintf(
        "%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%s\nModule: %s\n\n[Place]\n%s()\n\n[Plugin]\n%s",
        c, info.code, address, info.module, p, plugin));
}

std::string exceptionText(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is tested first; null and non-standard
    // exceptions both end at the last return.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            return exceptionText(caught);
        } catch (...) {}
    }
    return "unknown exception";
}

std::string exceptionText(const std::exception& error) { return error.what(); }

} // namespace System
