#include "media/text_tags.h"

#include <algorithm>

namespace Media {
namespace {

// What one group of a tag may hold.
enum class Run {
    NotCommaOrClose, // [^,>]*
    NotClose, // [^>]*
    Digits, // [0-9.]+
    SignedDigits, // [+-]?[0-9.]+
    SizeDigits, // [*+-]?[0-9.]+
    StarDigits, // [*]?[0-9.]+
    Styles, // [BI]*
};

struct Group {
    bool optional;
    wchar_t lead; // a "," in front of the group, or 0
    Run run;
};

struct Form {
    wchar_t letter;
    int count;
    std::array<Group, 4> groups;
};

constexpr Form forms[] = {
    {L'#', 2, {{{true, 0, Run::NotCommaOrClose}, {true, L',', Run::NotCommaOrClose}}}},
    {L'@', 1, {{{true, 0, Run::NotClose}}}},
    {L's',
     4,
     {{{true, 0, Run::SizeDigits},
       {true, L',', Run::NotCommaOrClose},
       {true, L',', Run::Styles},
       {true, L',', Run::Digits}}}},
    {L'p', 3, {{{true, 0, Run::SignedDigits}, {true, L',', Run::SignedDigits}, {true, L',', Run::SignedDigits}}}},
    {L'r', 1, {{{true, 0, Run::Digits}}}},
    {L'w', 1, {{{false, 0, Run::StarDigits}}}},
    {L'c', 1, {{{true, 0, Run::StarDigits}}}},
};

bool isDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; }

} // namespace

void TextTagScanner::reset(std::wstring_view text) {
    text_ = text;
    comma_ = {};
    close_ = {};
}

std::size_t TextTagScanner::next(wchar_t c, std::size_t from) {
    Found& found = c == L',' ? comma_ : close_;
    if (!found.known || from < found.from || from > found.at) {
        const std::size_t at = text_.find(c, from);
        found = {from, at == std::wstring_view::npos ? text_.size() : at, true};
    }
    return found.at;
}

std::optional<TextTag> TextTagScanner::match(std::wstring_view text, std::size_t at) {
    if (text.data() != text_.data() || text.size() != text_.size()) reset(text);
    if (at >= text_.size()) return std::nullopt;
    const Form* form = nullptr;
    for (const Form& candidate : forms)
        if (candidate.letter == text_[at]) form = &candidate;
    if (!form) return std::nullopt;

    // The end of a run of the kind starting at `from`, or none when it needs a digit and has none.
    const auto runEnd = [this](Run run, std::size_t from) -> std::optional<std::size_t> {
        std::size_t end = from;
        switch (run) {
        case Run::NotCommaOrClose: return std::min(next(L',', from), next(L'>', from));
        case Run::NotClose: return next(L'>', from);
        case Run::Styles:
            while (end < text_.size() && (text_[end] == L'B' || text_[end] == L'I')) ++end;
            return end;
        case Run::SignedDigits:
        case Run::SizeDigits:
        case Run::StarDigits:
            if (end < text_.size()) {
                const wchar_t c = text_[end];
                if (c == L'+' || c == L'-' ? run != Run::StarDigits : c == L'*' && run != Run::SignedDigits) ++end;
            }
            [[fallthrough]];
        case Run::Digits: {
            const std::size_t digits = end;
            while (end < text_.size() && isDigit(text_[end])) ++end;
            if (end == digits) return std::nullopt;
            return end;
        }
        }
        return std::nullopt;
    };

    // Each optional group is taken (its run is always as long as it goes: a shorter one would
    // leave a character that nothing behind it accepts) before it is left out, first group first;
    // the first way that ends at a ">" is the match, as a backtracking matcher finds it.
    const int count = form->count;
    for (unsigned skipped = 0; skipped < (1u << count); ++skipped) {
        TextTag tag;
        std::size_t position = at + 1;
        bool fits = true;
        for (int g = 0; g < count && fits; ++g) {
            const Group& group = form->groups[static_cast<std::size_t>(g)];
            if (skipped & (1u << (count - 1 - g))) {
                fits = group.optional;
                continue;
            }
            std::size_t start = position;
            if (group.lead) {
                if (start >= text_.size() || text_[start] != group.lead) {
                    fits = false;
                    break;
                }
                ++start;
            }
            const auto end = runEnd(group.run, start);
            if (!end) {
                fits = false;
                break;
            }
            tag.groups[static_cast<std::size_t>(g)] = text_.substr(start, *end - start);
            position = *end;
        }
        if (fits && position < text_.size() && text_[position] == L'>') {
            tag.length = position + 1 - at;
            return tag;
        }
    }
    return std::nullopt;
}

} // namespace Media
