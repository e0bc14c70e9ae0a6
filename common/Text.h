// Small text helpers shared by every module. No platform headers here.
#pragma once
#include <cstdint>
#include <string>

namespace nmb {

// Accepts only an optional sign followed by decimal digits that fit in a
// signed 32-bit integer; anything else (blanks included) is rejected.
bool ParseInt32(const std::string& text, int32_t& value);

// Decimal digits with a leading '-' for negative numbers.
std::string DecimalText(int32_t value);
std::string UnsignedText(uint64_t value);

// Compares ignoring the case of the letters A to Z only.
bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b);

// Removes every character with a code of 32 or less from both ends.
std::string TrimControlAndBlanks(const std::string& text);

// The position of the last backslash or drive colon of a path (npos for
// none): where its folder part ends. Paths here come from the system or the
// registry in their backslash form; a slash is not taken for a separator, so
// a script never gets a path cmd could read as a switch.
size_t LastPathSeparator(const std::string& path);

}  // namespace nmb
