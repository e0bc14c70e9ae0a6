/*
 * Turns the log's values into UTF-8 text without any platform call: addresses are masked down to
 * one whole character, times are written as zero-padded ISO 8601 with their UTC offset, and a line
 * gets a bracketed process id and millisecond count before its text. Small helpers feed these,
 * picking one whole UTF-8 sequence and padding numbers with zeros.
 */
#include "common/LogFormat.h"

namespace nmb {
namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 1 for anything that is
// not a lead byte, so a damaged text still advances.
size_t SequenceLength(unsigned char lead) {
  // Lead bytes from F5 up, C0, C1 and continuation bytes 80 to BF all give 1; for example E2 gives
  // 3.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

std::string FirstCharacter(const std::string& text) {
  if (text.empty()) return std::string();
  size_t length = SequenceLength(static_cast<unsigned char>(text[0]));
  // A sequence cut off by the end of the text, or followed by a byte that is not 10xxxxxx, yields
  // just its first byte: "\xC3" alone gives one byte.
  if (length > text.size()) length = 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return text.substr(0, 1);
  return text.substr(0, length);
}

void AppendPadded(std::string& out, unsigned value, size_t width) {
  const std::string digits = UnsignedText(value);
  // The width only pads and never cuts: year 12345 keeps all five digits.
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string MaskAddress(const std::string& address) {
  if (address.empty()) return std::string();
  const size_t at = address.rfind('@');
  const std::string local = at == std::string::npos ? address : address.substr(0, at);
  std::string masked = FirstCharacter(local) + "***";
  if (at != std::string::npos) masked += address.substr(at);
  return masked;
}

std::string FormatIso8601(const LogTime& t) {
  std::string text;
  AppendPadded(text, static_cast<unsigned>(t.year), 4);
  text += '-';
  AppendPadded(text, static_cast<unsigned>(t.month), 2);
  text += '-';
  AppendPadded(text, static_cast<unsigned>(t.day), 2);
  text += 'T';
  AppendPadded(text, static_cast<unsigned>(t.hour), 2);
  text += ':';
  AppendPadded(text, static_cast<unsigned>(t.minute), 2);
  text += ':';
  AppendPadded(text, static_cast<unsigned>(t.second), 2);
  text += '.';
  AppendPadded(text, static_cast<unsigned>(t.millisecond), 3);
  // The sign is written apart from the magnitude: -90 minutes becomes "-01:30".
  const int offset = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
  text += t.offsetMinutes < 0 ? '-' : '+';
  AppendPadded(text, static_cast<unsigned>(offset / 60), 2);
  text += ':';
  AppendPadded(text, static_cast<unsigned>(offset % 60), 2);
  return text;
}

std::string FormatLogLine(uint32_t processId, uint64_t milliseconds, const std::string& text) {
  std::string line = "[" + UnsignedText(processId) + " +" + UnsignedText(milliseconds) + " ms] ";
  // A line is one line: breaks inside a value would pass for lines of
  // their own.
  for (char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  line += "\r\n";
  return line;
}

}  // namespace nmb
