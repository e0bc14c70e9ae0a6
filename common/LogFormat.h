// The diagnostic log's text, without the platform: how a line is laid out,
// how a time is written, how personal data is masked, and how the parts of
// a line become text. All text here is UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "common/Text.h"

namespace nmb {

// An e-mail address as the log shows it: its first character, "***", then
// "@" and the domain after the last "@" (the part a mail server reads as
// the domain). Without an "@" only the first character and "***" remain;
// with nothing before the "@", "***@domain". Empty stays empty. The first
// character is a whole UTF-8 sequence, never part of one.
std::string MaskAddress(const std::string& address);

// A local time with its offset from UTC.
struct LogTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int offsetMinutes = 0;  // local time minus UTC
};

// ISO 8601 with milliseconds and the offset: 2025-03-01T09:05:07.042+01:00.
std::string FormatIso8601(const LogTime& time);

// One line of the file: "[pid +ms ms] text" and CR LF. The process id
// tells the lines of runs apart that write to one file at the same time.
std::string FormatLogLine(uint32_t processId, uint64_t milliseconds, const std::string& text);

// The parts a line is made of. More kinds (text in a code page, Windows
// errors) are added where the platform is known.
inline void AppendLogPart(std::string& line, const char* text) { line += text ? text : ""; }
inline void AppendLogPart(std::string& line, const std::string& text) { line += text; }

// Integers in decimal; a bool as "yes" or "no". (A char is text, not a
// number: pass strings.)
template <typename T>
typename std::enable_if<std::is_integral<T>::value>::type AppendLogPart(std::string& line, T value) {
  if constexpr (std::is_same<T, bool>::value) {
    line += value ? "yes" : "no";
  } else if constexpr (std::is_signed<T>::value) {
    const int64_t wide = value;
    if (wide < 0) line += '-';
    line += UnsignedText(wide < 0 ? 0u - static_cast<uint64_t>(wide) : static_cast<uint64_t>(wide));
  } else {
    line += UnsignedText(static_cast<uint64_t>(value));
  }
}

}  // namespace nmb
