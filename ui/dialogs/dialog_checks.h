#pragma once
// The checks that fields run on their text when the dialog is confirmed. Each answers whether the
// text is accepted and, when not, the refusal as the field's tooltip shows it: a message (looked
// up in the "Message" table when shown) and a detail after it. Numbers are read and printed the
// same way under every locale.
#include <functional>
#include <optional>
#include <string>

namespace Dialog {

struct Refusal {
    std::string message; // source text, translated when shown
    std::string detail; // shown after the message and a blank; may be empty
    bool operator==(const Refusal&) const = default;
};

inline constexpr const char* requiredMessage = "必須項目です";
inline constexpr const char* invalidValueMessage = "値が不正です";
inline constexpr const char* invalidNameMessage = "使用できない文字が含まれています";
// The characters a name may not hold, as the refusal lists them.
inline constexpr const char* invalidNameHint = "  \\ / :*? \"'<>|%=,.";

// Empty text: refused when required, else accepted (the field then stores an empty text).
std::optional<Refusal> checkRequired(const std::string& text, bool required);

// A whole number read as the C library reads base-10 numbers (leading white space skipped,
// anything after the digits ignored). `value` receives the number read, also when it is out of
// range; it is left alone when no number could be read.
std::optional<Refusal> checkInteger(const std::string& text, int minimum, int maximum, int& value);

// A number after blanks at both ends are removed, read as the C library reads doubles, without
// regard to the locale. `value` as for checkInteger.
std::optional<Refusal> checkNumber(const std::string& text, double minimum, double maximum, double& value);

// Refuses a text holding any character a file or item name may not hold.
std::optional<Refusal> checkName(const std::string& text);

// A move amount: whole or decimal seconds, or whole frames followed by "f".
std::optional<Refusal> checkMoveAmount(const std::string& text);

// The code a key press gives in a key field: the virtual key with 0x4000 for Ctrl, 0x2000 for
// Shift and 0x1000 for Alt; 0 when the key has no name. Nothing for Shift, Ctrl and Alt
// themselves (virtual keys 16 to 18), which change nothing.
std::optional<int> keyCodeOfPress(unsigned virtualKey, bool control, bool shift, bool alt,
                                  const std::function<bool(unsigned virtualKey)>& hasName);

} // namespace Dialog
