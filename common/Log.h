// The diagnostic log: a file named by the environment variable NMB_LOG,
// appended to by every run that finds it set. Without it (or when the file
// cannot be used) nothing is written anywhere and every call below returns
// after testing one flag: the parts of a line are references and numbers,
// turned into text only when the log is on. Callers therefore pass values
// they already hold; anything that costs work to build goes inside
// `if (LogEnabled())`.
//
// Lines are UTF-8 and end in CR LF; each is written with one call, so runs
// that share the file interleave whole lines. The download worker logs too.
// Logging never throws and leaves the thread's last-error value as it was.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "common/LogFormat.h"

namespace nmb {

namespace logstate {
extern bool enabled;  // set once, before any second thread exists
}  // namespace logstate

inline bool LogEnabled() { return logstate::enabled; }

// Opens the file NMB_LOG names, first thing in a run; the clock of the
// lines starts here. The name is checked before anything is opened: a
// ".log" or ".txt" file under its own full path on a local disk ("X:\..."),
// no network, device or pipe name, no "\\?\" or "\\.\" form, and no
// junction or symbolic link on the way. A file that cannot be opened for
// appending, or is no plain file with one name, leaves the log off too;
// nothing is created for a name that is refused.
void OpenLog();

// The run's first line: local time, version, process id, Windows version,
// this program's folder, the install folder (ANSI) and the command line
// (UTF-8, personal data already masked). It is stamped +0 ms with the local
// time the clock started at; lines logged before it are written right after
// it, so every line of a run comes in time order.
void LogRunHeader(const std::string& installFolder, const std::string& commandLine);

// Milliseconds since OpenLog, the clock of the lines.
uint64_t LogMilliseconds();

// Parts of a line beyond text and numbers.
// Text in the system's ANSI code page (paths, registry data, URLs).
struct LogAnsi {
  LogAnsi(const std::string& text) : data(text.data()), size(text.size()) {}
  LogAnsi(const char* text) : data(text), size(text ? std::string::npos : 0) {}
  const char* data;
  size_t size;  // npos: up to the terminating zero
};
// UTF-16 text.
struct LogWide {
  LogWide(const std::wstring& text) : data(text.data()), size(text.size()) {}
  const wchar_t* data;
  size_t size;
};
// "Windows error N (the system's text for it)".
struct LogError {
  LogError(DWORD error) : code(error) {}
  DWORD code;
};
// A registry key: "HKCU\path".
struct LogKey {
  LogKey(HKEY rootKey, const char* keyPath) : root(rootKey), path(keyPath) {}
  HKEY root;
  const char* path;
};

// One part of a line as the writer takes it: what the caller holds, not
// yet text. Building a list of these is all a call site does.
struct LogPart {
  enum class Kind : unsigned char { Utf8, Ansi, Wide, Signed, Unsigned, Bool, Error, Key };
  Kind kind;
  const void* data;
  size_t size;
  uint64_t number;
};

inline LogPart MakeLogPart(const char* text) { return {LogPart::Kind::Utf8, text, std::string::npos, 0}; }
inline LogPart MakeLogPart(const std::string& text) { return {LogPart::Kind::Utf8, text.data(), text.size(), 0}; }
inline LogPart MakeLogPart(const LogAnsi& text) { return {LogPart::Kind::Ansi, text.data, text.size, 0}; }
inline LogPart MakeLogPart(const LogWide& text) { return {LogPart::Kind::Wide, text.data, text.size, 0}; }
inline LogPart MakeLogPart(const LogError& error) { return {LogPart::Kind::Error, nullptr, 0, error.code}; }
inline LogPart MakeLogPart(const LogKey& key) {
  return {LogPart::Kind::Key, key.path, std::string::npos, reinterpret_cast<uintptr_t>(key.root)};
}
template <typename T>
inline typename std::enable_if<std::is_integral<T>::value, LogPart>::type MakeLogPart(T value) {
  if constexpr (std::is_same<T, bool>::value) {
    return {LogPart::Kind::Bool, nullptr, 0, value ? 1u : 0u};
  } else if constexpr (std::is_signed<T>::value) {
    return {LogPart::Kind::Signed, nullptr, 0, static_cast<uint64_t>(static_cast<int64_t>(value))};
  } else {
    return {LogPart::Kind::Unsigned, nullptr, 0, static_cast<uint64_t>(value)};
  }
}

namespace logstate {
void WriteParts(const LogPart* parts, size_t count);
}  // namespace logstate

// One event: the parts joined without separators.
template <typename... Parts>
inline void Log(const Parts&... parts) {
  if (!LogEnabled()) return;
  const LogPart list[] = {MakeLogPart(parts)...};
  logstate::WriteParts(list, sizeof...(Parts));
}

// "Windows error N (the system's text for it)", for text a caller builds
// inside `if (LogEnabled())`.
std::string LogErrorText(DWORD error);

// ANSI text as UTF-8, for text a caller builds inside `if (LogEnabled())`.
std::string AnsiToUtf8(const std::string& text);

}  // namespace nmb
