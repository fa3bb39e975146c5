#pragma once
// Whole files read for the decoders, which take their input from memory.
#include "foundation/exception.h"
#include "foundation/file.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace Media {

// The file's bytes. A file that cannot be opened raises "open() failed." with the reason and the
// path at the place.
inline std::string readFileBytes(const std::string& path, std::string_view place) {
    std::string bytes;
    if (!System::File::readAll(path, bytes)) {
        const int error = errno;
        throw System::buildLibraryErrorException(
            "open", place, error, std::error_code(error, std::generic_category()).message() + ": " + path);
    }
    return bytes;
}

} // namespace Media
