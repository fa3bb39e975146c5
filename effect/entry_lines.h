#pragma once
// The line grammar that the preset and palette files share: UTF-8 read as bytes, lines ending with
// LF, "name=value" entries.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Effect {

using EntryLine = std::pair<std::string, std::string>;

// The entries of a text: trailing CR and LF characters of each line removed, empty lines and lines
// beginning with ";" skipped, and of the rest only those that "=" cuts into exactly two pieces
// (empty pieces count) kept, as (first piece, second piece). Nothing is trimmed.
std::vector<EntryLine> parseEntryLines(std::string_view text);
// The entries of a file; none when the file cannot be opened. A file that is there but fails to
// read raises.
std::optional<std::vector<EntryLine>> readEntryLines(const std::string& path);

// The text as well-formed UTF-8: ill-formed sequences become U+FFFD, as converting a name read
// from a file into the program's text does.
std::string toWellFormedText(std::string_view bytes);

} // namespace Effect
