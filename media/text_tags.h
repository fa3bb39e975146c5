#pragma once
// The inline tags of a text ("<#c1,c2>", "<@font>", "<s size,font,BI,edge>", "<p x,y,z>", "<r n>",
// "<w n>", "<c n>"), read without backtracking into the rest of the text: a tag costs what it
// spans plus a few steps, whatever follows it. Which part becomes which group, and whether an
// empty part counts as given, is what the tags' ECMAScript patterns answer:
//   #([^,>]*)?(?:,([^,>]*))?>
//   @([^>]*)?>
//   s([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BI]*))?(?:,([0-9.]+))?>
//   p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>
//   r([0-9.]+)?>    w([*]?[0-9.]+)>    c([*]?[0-9.]+)?>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace Media {

struct TextTag {
    std::size_t length = 0; // from the tag's letter up to and with its ">"
    std::array<std::optional<std::wstring_view>, 4> groups; // groups[0] is the first group
};

// Reads the tags of one text. Looking for them at positions that only grow (as a layout goes
// through its text) costs time linear in the text: where the next "," and ">" lie is kept.
class TextTagScanner {
public:
    // Forgets what it found, for a text that changed in place.
    void reset(std::wstring_view text);

    // The tag whose letter is at `at` (the character after "<") in the text, or none.
    std::optional<TextTag> match(std::wstring_view text, std::size_t at);

private:
    // The first position at or after `from` holding `c`, or the text's end.
    std::size_t next(wchar_t c, std::size_t from);

    struct Found {
        std::size_t from = 0;
        std::size_t at = 0;
        bool known = false;
    };
    std::wstring_view text_;
    Found comma_, close_;
};

} // namespace Media
