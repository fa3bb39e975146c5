#pragma once
// Numbers inside stored item texts. Decimal integers are read the way the stored texts were always
// read: leading white space skipped, an optional sign, the longest run of digits, trailing text
// ignored. Independent of the locale.
#include <string_view>

namespace Effect {

// Throws std::invalid_argument("invalid stoi argument") when no digit follows the sign, and
// std::out_of_range("stoi argument out of range") when the number does not fit an int.
int parseDecimalInt(std::string_view text);
// The same for a 64-bit integer ("invalid stoll argument", "stoll argument out of range").
long long parseDecimalLongLong(std::string_view text);

// The same for a decimal number ("." the decimal point): throws std::invalid_argument("invalid
// stod argument") when the text does not begin with a number, std::out_of_range("stod argument
// out of range") when its value does not fit a double.
double parseDecimalDouble(std::string_view text);

// The value of one hexadecimal digit in either case, or -1.
int hexDigitValue(char c);

} // namespace Effect
