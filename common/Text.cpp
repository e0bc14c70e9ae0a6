/*
 * Platform-free text helpers: range-checked parsing of a signed 32-bit number, decimal writing,
 * ASCII-only case-blind comparison, finding a path's last separator, and trimming.
 */
#include "common/Text.h"

#include <iterator>

namespace nmb {

bool ParseInt32(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // An empty text or a lone sign is refused.
  if (i == text.size()) return false;
  // The magnitude, in 64 bits so that 2147483648 (INT32_MIN without its
  // sign) can be held; the sign is applied at the end.
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps the magnitude small however long the text is; "-2147483648"
    // passes, while "2147483648" is refused below.
    if (magnitude > 2147483648LL) return false;
  }
  if (!negative && magnitude > 2147483647LL) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::string UnsignedText(uint64_t value) {
  // Twenty places hold the largest 64-bit value; the do-while writes "0" for zero.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string(std::make_reverse_iterator(digits + n), std::make_reverse_iterator(digits));
}

std::string DecimalText(int32_t value) {
  if (value >= 0) return UnsignedText(static_cast<uint32_t>(value));
  // Negating in unsigned arithmetic gives 2147483648 for INT32_MIN without overflow.
  return "-" + UnsignedText(0u - static_cast<uint32_t>(value));
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// A drive colon counts too: "C:file" gives 1.
size_t LastPathSeparator(const std::string& path) { return path.find_last_of("\\:"); }

std::string TrimControlAndBlanks(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

}  // namespace nmb
