/*
 * Turns text into name and value pairs. The file reader loads all bytes first and passes them to
 * the same parser, so text from memory and text from disk obey one grammar.
 */
#include "effect/entry_lines.h"

#include "foundation/file.h"
#include "foundation/string_util.h"

namespace Effect {

std::vector<EntryLine> parseEntryLines(std::string_view text) {
    std::vector<EntryLine> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A last line without LF moves start to the text size, which ends the loop.
        start = end == std::string_view::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        auto pieces = System::split(line, '=');
        // "a=b=c" makes three pieces, so the whole line is dropped.
        if (pieces.size() == 2) entries.emplace_back(std::move(pieces[0]), std::move(pieces[1]));
    }
    return entries;
}

std::optional<std::vector<EntryLine>> readEntryLines(const std::string& path) {
    std::string bytes;
    if (!System::File::readAll(path, bytes)) return std::nullopt;
    return parseEntryLines(bytes);
}

std::string toWellFormedText(std::string_view bytes) { return System::wideToUtf8(System::utf8ToWide(bytes)); }

} // namespace Effect
