#include "common/Log.h"

#include <cstring>
#include <vector>

#include "NMBVersion.h"
#include "common/Application.h"
#include "common/FileByHandle.h"
#include "common/Text.h"
#include "common/WideText.h"
#include "common/WinHandles.h"

namespace nmb {

namespace logstate {
bool enabled = false;
}  // namespace logstate

std::string LogText(const LogPart* parts, size_t count);

namespace {

// Held for the whole run.
UniqueFile LogFile;
LARGE_INTEGER StartCounter = {};
LARGE_INTEGER CounterFrequency = {};
DWORD ProcessId = 0;
SRWLOCK LineLock = SRWLOCK_INIT;
bool HeaderWritten = false;
std::vector<std::string> PendingLines;

uint64_t MillisecondsSinceStart() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (CounterFrequency.QuadPart <= 0) return 0;
  return static_cast<uint64_t>(now.QuadPart - StartCounter.QuadPart) * 1000u /
         static_cast<uint64_t>(CounterFrequency.QuadPart);
}

// Runs that share the file take turns on a lock of one byte far past any
// end, which no data ever occupies (readers are not held up): Windows
// appends each write whole, but Wine appends by finding the end and then
// writing there, so two runs can land on the same end and one line
// overwrites the other. A lock that is not had within LogLockWaitMs is
// not asked for again in the run; the lines are then written without it.
constexpr DWORD LogLockWaitMs = 50;
bool LogLockUsable = true;

OVERLAPPED LogLockPlace() {
  OVERLAPPED place = {};
  place.Offset = 0xFFFFFFFE;
  place.OffsetHigh = 0x7FFFFFFF;
  return place;
}

bool LockLogFile() {
  if (!LogLockUsable) return false;
  const DWORD start = GetTickCount();
  for (;;) {
    OVERLAPPED place = LogLockPlace();
    if (LockFileEx(LogFile.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - start >= LogLockWaitMs) {
      LogLockUsable = false;
      return false;
    }
    Sleep(1);
  }
}

void WriteWhole(const std::string& line) {
  const bool locked = LockLogFile();
  DWORD written = 0;
  WriteFile(LogFile.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  if (locked) {
    OVERLAPPED place = LogLockPlace();
    UnlockFileEx(LogFile.get(), 0, 1, 0, &place);
  }
}

std::string Utf8(const std::wstring& text) { return Narrow(text, CP_UTF8); }

bool EndsWithIgnoringCase(const std::wstring& text, const wchar_t* suffix) {
  const size_t n = wcslen(suffix);
  return text.size() >= n && CompareStringOrdinal(text.c_str() + text.size() - n, static_cast<int>(n), suffix,
                                                  static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

// Only a text file: the variable may come from another user than the one a
// privileged run acts for, and lines holding registry texts must never end
// up in a script or a setting the system reads.
bool IsLogFileName(const std::wstring& path) {
  return EndsWithIgnoringCase(path, L".log") || EndsWithIgnoringCase(path, L".txt");
}

// The name as the system would take it, judged before anything is opened:
// a full path on a local disk ("X:\..." on a fixed, removable or RAM
// disk), which is already its own full path. That leaves out network
// names (which would make this run authenticate to another host), mapped
// network drives, pipes, the "\\?\" and "\\.\" forms, device names (the
// system turns "C:\x\NUL.log" into the device), "." and ".." parts,
// trailing dots and blanks, and stream names.
bool IsLocalFullPath(const std::wstring& path) {
  if (path.size() < 4 || path[1] != L':' || path[2] != L'\\') return false;
  const wchar_t drive = path[0];
  if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'))) return false;
  // A stream name survives the system's own form; everything else that is
  // not plain (slashes, doubled separators, dots, devices) changes in it.
  if (path.find(L':', 2) != std::wstring::npos) return false;
  const std::wstring full =
      Queried([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  if (full != path) return false;
  const wchar_t root[] = {drive, L':', L'\\', L'\0'};
  const UINT type = GetDriveTypeW(root);
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

// Opens the file through its folders one by one, each opened relative to
// the one before and refused when it is a junction or symbolic link, so no
// link on the way, set up before or swapped in meanwhile, can lead the
// file elsewhere. Each folder's attributes are read by name as well: Wine
// opens what a Unix link points to, but names it a link there.
UniqueFile OpenThroughPlainFolders(const std::wstring& path) {
  const std::wstring root = path.substr(0, 3);
  UniqueFile folder = OpenWithoutFollowing(root, FILE_TRAVERSE | SYNCHRONIZE, nullptr);
  size_t start = 3;
  for (;;) {
    if (!folder) return UniqueFile();
    const size_t end = path.find(L'\\', start);
    const std::wstring name = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (end == std::wstring::npos)
      // Reading too, which a byte-range lock asks of its handle.
      return OpenChild(folder.get(), name, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                       ChildOpen::CreateFile, nullptr);
    const DWORD byName = GetFileAttributesW(path.substr(0, end).c_str());
    if (byName == INVALID_FILE_ATTRIBUTES || !(byName & FILE_ATTRIBUTE_DIRECTORY) ||
        (byName & FILE_ATTRIBUTE_REPARSE_POINT))
      return UniqueFile();
    UniqueFile next = OpenChild(folder.get(), name, FILE_TRAVERSE | FILE_READ_ATTRIBUTES, ChildOpen::Existing, nullptr);
    HandleFacts facts;
    if (!next || !QueryFacts(next.get(), &facts) || !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return UniqueFile();
    folder = std::move(next);
    start = end + 1;
  }
}

// What was opened is a plain file on a disk with this one name: a file
// with a second name (a hard link) would be another file than the one
// named. A read-only file cannot be opened for appending at all (the
// system refuses administrators too, as no backup privilege is used); the
// attribute is tested again for file systems that do not enforce it.
bool IsPlainLogFile(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return false;
  if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY))
    return false;
  if (information.nNumberOfLinks > 1) return false;
  const std::wstring final = Queried([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED);
  });
  return !final.empty() && IsLogFileName(final);
}

// The local time `millisecondsAgo` before now.
LogTime LocalTimeAgo(uint64_t millisecondsAgo) {
  FILETIME utcFile;
  GetSystemTimeAsFileTime(&utcFile);
  ULARGE_INTEGER then;
  then.LowPart = utcFile.dwLowDateTime;
  then.HighPart = utcFile.dwHighDateTime;
  then.QuadPart -= millisecondsAgo * 10000u;
  utcFile.dwLowDateTime = then.LowPart;
  utcFile.dwHighDateTime = then.HighPart;
  SYSTEMTIME utc;
  SYSTEMTIME local;
  LogTime time;
  if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  FILETIME localFile;
  if (SystemTimeToFileTime(&local, &localFile)) {
    ULARGE_INTEGER a, b;
    a.LowPart = localFile.dwLowDateTime;
    a.HighPart = localFile.dwHighDateTime;
    b.LowPart = utcFile.dwLowDateTime;
    b.HighPart = utcFile.dwHighDateTime;
    // 100 ns units; the local time lost the sub-millisecond part, so round.
    const int64_t difference = static_cast<int64_t>(a.QuadPart - b.QuadPart);
    const int64_t minute = 600000000;
    time.offsetMinutes =
        static_cast<int>((difference + (difference < 0 ? -minute / 2 : minute / 2)) / minute);
  }
  time.year = local.wYear;
  time.month = local.wMonth;
  time.day = local.wDay;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  time.millisecond = local.wMilliseconds;
  return time;
}

// The system's own numbers: RtlGetVersion answers whatever the manifest
// declares, unlike GetVersionEx. Under Wine, its version too.
std::string WindowsVersion() {
  using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionProc = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  std::string text;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  const auto getVersion = reinterpret_cast<RtlGetVersionProc>(
      reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr));
  if (getVersion && getVersion(&info) == 0) {
    AppendLogPart(text, info.dwMajorVersion);
    text += '.';
    AppendLogPart(text, info.dwMinorVersion);
    text += '.';
    AppendLogPart(text, info.dwBuildNumber);
    text += " platform ";
    AppendLogPart(text, info.dwPlatformId);
    if (info.szCSDVersion[0]) text += " " + Utf8(info.szCSDVersion);
  } else {
    text = "unknown";
  }
  const auto wineVersion = reinterpret_cast<WineVersionProc>(
      reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr));
  if (wineVersion) {
    const char* version = wineVersion();
    text += std::string(" (Wine ") + (version ? version : "") + ")";
  }
  return text;
}

std::string ErrorText(DWORD code) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // WinInet keeps the texts of its own errors; it is asked only when it is
  // loaded already.
  HMODULE source = nullptr;
  if (code >= 12000 && code < 13000) {
    source = GetModuleHandleW(L"wininet.dll");
    if (source) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text.empty() ? "no text" : Utf8(text);
}

}  // namespace

namespace logstate {

void WriteParts(const LogPart* parts, size_t count) {
  const DWORD lastError = GetLastError();
  try {
    const std::string text = LogText(parts, count);
    AcquireSRWLockExclusive(&LineLock);
    try {
      // Stamped under the lock: the worker's lines and the main thread's
      // go into the file in the order of their times.
      const std::string line = FormatLogLine(ProcessId, MillisecondsSinceStart(), text);
      if (HeaderWritten) {
        WriteWhole(line);
      } else {
        PendingLines.push_back(line);
      }
    } catch (...) {
    }
    ReleaseSRWLockExclusive(&LineLock);
  } catch (...) {
  }
  SetLastError(lastError);
}

}  // namespace logstate

void OpenLog() {
  QueryPerformanceFrequency(&CounterFrequency);
  QueryPerformanceCounter(&StartCounter);
  const std::wstring path =
      Queried([](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"NMB_LOG", buffer, size); });
  if (path.empty() || !IsLogFileName(path)) return;
  const DWORD lastError = GetLastError();
  UniqueFile file;
  if (IsLocalFullPath(path)) file = OpenThroughPlainFolders(path);
  if (file && !IsPlainLogFile(file.get())) file.reset();
  SetLastError(lastError);
  if (!file) return;
  LogFile = std::move(file);
  ProcessId = GetCurrentProcessId();
  logstate::enabled = true;
}

void LogRunHeader(const std::string& installFolder, const std::string& commandLine) {
  if (!LogEnabled()) return;
  const DWORD lastError = GetLastError();
  try {
    // The header tells when the run started, the moment the clock did: it
    // is stamped +0 and names that moment, so the lines held for it, which
    // it comes before, never carry an earlier time than it does.
    const uint64_t sinceStart = MillisecondsSinceStart();
    std::string text = "NMBEnded " NMB_VERSION_TEXT " started " + FormatIso8601(LocalTimeAgo(sinceStart)) + "; pid ";
    AppendLogPart(text, ProcessId);
    text += "; Windows " + WindowsVersion();
    text += "; program folder: " + AnsiToUtf8(ExecutableFolder());
    text += "; install folder: " + AnsiToUtf8(installFolder);
    text += "; command line: " + commandLine;
    const std::string header = FormatLogLine(ProcessId, 0, text);
    AcquireSRWLockExclusive(&LineLock);
    WriteWhole(header);
    for (const std::string& line : PendingLines) WriteWhole(line);
    PendingLines.clear();
    HeaderWritten = true;
    ReleaseSRWLockExclusive(&LineLock);
  } catch (...) {
  }
  SetLastError(lastError);
}

uint64_t LogMilliseconds() { return MillisecondsSinceStart(); }

std::string AnsiToUtf8(const std::string& text) { return Narrow(Widen(text), CP_UTF8); }

std::string LogErrorText(DWORD error) {
  const LogPart part = MakeLogPart(LogError{error});
  return LogText(&part, 1);
}

std::string LogText(const LogPart* parts, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const LogPart& part = parts[i];
    switch (part.kind) {
      case LogPart::Kind::Utf8:
      case LogPart::Kind::Ansi: {
        const char* chars = static_cast<const char*>(part.data);
        if (!chars) break;
        const std::string piece = part.size == std::string::npos ? std::string(chars) : std::string(chars, part.size);
        text += part.kind == LogPart::Kind::Utf8 ? piece : AnsiToUtf8(piece);
        break;
      }
      case LogPart::Kind::Wide:
        text += Utf8(std::wstring(static_cast<const wchar_t*>(part.data), part.size));
        break;
      case LogPart::Kind::Signed:
        AppendLogPart(text, static_cast<int64_t>(part.number));
        break;
      case LogPart::Kind::Unsigned:
        AppendLogPart(text, part.number);
        break;
      case LogPart::Kind::Bool:
        text += part.number ? "yes" : "no";
        break;
      case LogPart::Kind::Error:
        text += "Windows error ";
        AppendLogPart(text, part.number);
        text += " (" + ErrorText(static_cast<DWORD>(part.number)) + ")";
        break;
      case LogPart::Kind::Key: {
        const HKEY root = reinterpret_cast<HKEY>(static_cast<uintptr_t>(part.number));
        if (root == HKEY_CURRENT_USER) {
          text += "HKCU";
        } else if (root == HKEY_LOCAL_MACHINE) {
          text += "HKLM";
        } else if (root == HKEY_CLASSES_ROOT) {
          text += "HKCR";
        } else if (root == HKEY_USERS) {
          text += "HKU";
        } else {
          text += "(another root)";
        }
        text += '\\';
        if (part.data) text += AnsiToUtf8(static_cast<const char*>(part.data));
        break;
      }
    }
  }
  return text;
}

}  // namespace nmb
