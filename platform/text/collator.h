#pragma once
// Locale-aware comparison for sorting names as people expect: digits compared as numbers, and
// case, character width, kana type and punctuation ignored.
#include <string>
#include <string_view>

namespace Platform::Text {

// -1, 0 or 1. Uses one collator of the user's locale, made on first use; thread-safe. A failure of
// the collator counts as equal.
int compareNatural(std::string_view a, std::string_view b);
// The collation key of a text in the same order: comparing two keys bytewise (std::string's <)
// answers what compareNatural answers for their texts, so a long list is sorted with one collator
// call per text instead of one per comparison. Empty when the collator failed.
std::string naturalSortKey(std::string_view text);

} // namespace Platform::Text
