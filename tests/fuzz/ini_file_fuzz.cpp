// The ini document reader: any bytes, read as UTF-8 and as the older code page, and every value
// through each typed conversion a caller may apply to it.
#include "foundation/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>
#include <string>

namespace {

void convertEverything(const System::IniFile::VALUE& value) {
    // Each conversion may refuse the text; that is the caller's error to show, not a fault.
    auto attempt = [](auto&& convert) {
        try {
            convert();
        } catch (const std::exception&) {}
    };
    attempt([&] { value.toInt(); });
    attempt([&] { value.toInt(7); });
    attempt([&] { value.toFloat(); });
    attempt([&] { value.toDouble(); });
    attempt([&] { value.toString(); });
    attempt([&] { value.toRGBA(); });
    for (const auto& piece : value.split(",|")) {
        FuzzSupport::check(piece.origin() == &value, "a piece names the value it was cut from");
        attempt([&] { piece.toInt(); });
        attempt([&] { piece.toDouble(); });
    }
    value.describePlace();
}

// Refused conversions cost an exception each; beyond this many values they would slow the run
// down without reaching new code.
constexpr int convertedValues = 32;

void readDocument(const std::string& path, bool ansi) {
    System::IniFile document;
    document.loadFile(path, false, ansi);
    int converted = 0;
    for (const auto& [name, section] : document.sections()) {
        const auto reference = document.getSection(name);
        FuzzSupport::check(reference.exists(), "every listed section is found by its name");
        for (const auto& [key, value] : reference) {
            FuzzSupport::check(&reference.getValue(key) == &value, "every listed key is found by its name");
            std::string foundSection, foundKey;
            const bool located = document.locate(value, foundSection, foundKey);
            FuzzSupport::check(located && foundSection == name && foundKey == key,
                               "every value is located where it is listed");
            if (converted++ < convertedValues) convertEverything(value);
        }
    }
    // Merging the same file again keeps what is there.
    const std::size_t sections = document.sectionCount();
    document.loadFile(path, true, ansi);
    FuzzSupport::check(document.sectionCount() == sections, "merging the same file adds no section");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    readDocument(file.path(), false);
    readDocument(file.path(), true);
    return 0;
}
