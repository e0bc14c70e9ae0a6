/*
 * Opens, lists, identifies and deletes files and folders through handles, never following a
 * reparse point at the name being opened. The calls fit in order: a folder handle from
 * OpenWithoutFollowing is listed with ListFolder, and each entry is opened relative to that handle
 * with OpenChild. QueryFacts then gives ids to compare with the listing, and DeleteThroughHandle
 * removes the entry. NtCreateFile and RtlNtStatusToDosError are looked up from ntdll at run time,
 * once each.
 */
#include "common/FileByHandle.h"

#include <winternl.h>

#include "common/LongPaths.h"
#include "common/WideText.h"

namespace nmb {
namespace {

// NtCreateFile's values, for headers that lack some of them.
constexpr ULONG NtFileOpen = 1;                        // FILE_OPEN
constexpr ULONG NtFileOpenIf = 3;                      // FILE_OPEN_IF
constexpr ULONG NtSynchronousIoNonAlert = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NtNonDirectoryFile = 0x00000040;       // FILE_NON_DIRECTORY_FILE
// Makes NtCreateFile open a reparse point as itself, so a link is never entered.
constexpr ULONG NtOpenReparsePoint = 0x00200000;       // FILE_OPEN_REPARSE_POINT
constexpr ULONG NtCaseInsensitive = 0x00000040;        // OBJ_CASE_INSENSITIVE

// The newer disposition of Windows 10 1809, by value: older headers and
// systems do not know it.
constexpr int DispositionInfoEx = 21;  // FileDispositionInfoEx
// DeleteThroughHandle combines these as 0x1 | 0x2 | 0x10 = 0x13: delete, drop the name at once,
// and ignore a read-only attribute.
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;
constexpr DWORD DispositionIgnoreReadOnly = 0x10;

using NtCreateFileProc = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorProc = ULONG(NTAPI*)(LONG);

// ntdll is in every process; asking it by name keeps the exe's imports to
// the kernel, the registry and the C runtime.
template <typename Proc>
Proc NtdllProc(const char* name) {
  // A missing export yields null, which OpenChild checks before it makes any call.
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

}  // namespace

UniqueFile OpenWithoutFollowing(const std::wstring& fullPath, DWORD access, DWORD* error) {
  UniqueFile file(CreateFileW(WithLongPathPrefix(fullPath).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file && error) *error = GetLastError();
  return file;
}

UniqueFile OpenChild(HANDLE parent, const std::wstring& name, DWORD access, ChildOpen how, DWORD* error) {
  static const auto create = NtdllProc<NtCreateFileProc>("NtCreateFile");
  static const auto toError = NtdllProc<StatusToErrorProc>("RtlNtStatusToDosError");
  // One name, never a path: a separator would leave the folder held open.
  if (!create || !toError || name.empty() || name.find_first_of(L"\\/") != std::wstring::npos ||
      name.size() * sizeof(wchar_t) > 0xFFFE) {
    if (error) *error = ERROR_INVALID_NAME;
    return UniqueFile();
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  // Length, in bytes, bounds the name, so no terminator is read; "a.txt" gives 10.
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof attributes;
  // The name is resolved relative to the open parent, not by path, so renaming anything above the
  // parent cannot change what is opened.
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  attributes.Attributes = NtCaseInsensitive;
  IO_STATUS_BLOCK status = {};
  HANDLE handle = nullptr;
  ULONG options = NtSynchronousIoNonAlert | NtOpenReparsePoint;
  if (how == ChildOpen::CreateFile) options |= NtNonDirectoryFile;
  // SYNCHRONIZE is required by the synchronous-I/O option.
  const LONG result = create(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             how == ChildOpen::CreateFile ? NtFileOpenIf : NtFileOpen, options, nullptr, 0);
  // Negative NTSTATUS values are failures; they are turned into Win32 codes, the same kind
  // OpenWithoutFollowing reports.
  if (result < 0) {
    if (error) *error = toError(result);
    return UniqueFile();
  }
  return UniqueFile(handle);
}

bool QueryFacts(HANDLE file, HandleFacts* facts) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return false;
  facts->attributes = information.dwFileAttributes;
  // The two 32-bit halves joined: high 1 and low 2 give 0x100000002.
  facts->fileId = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  // A file id is unique only within a volume, so the serial goes with it.
  facts->volume = information.dwVolumeSerialNumber;
  return true;
}

bool ListFolder(HANDLE folder, std::vector<FolderEntry>* entries, DWORD* error) {
  entries->clear();
  // 64 KiB holds hundreds of entries per call; aligned as the records are.
  std::vector<uint64_t> buffer(8192);
  // The first call restarts the listing at the folder's start, so an earlier listing on the same
  // handle cannot leave it part-way; later calls continue.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * 8))) {
      const DWORD last = GetLastError();
      // The normal end of the listing, reached after the last batch.
      if (last == ERROR_NO_MORE_FILES) return true;
      if (error) *error = last;
      return false;
    }
    kind = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // FileNameLength counts bytes and the name has no terminator: 10 bytes give 5 characters.
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        FolderEntry entry;
        entry.name = name;
        entry.attributes = record->FileAttributes;
        entry.fileId = static_cast<uint64_t>(record->FileId.QuadPart);
        entries->push_back(std::move(entry));
      }
      // A zero offset marks the last record in this buffer; the outer loop then asks for the next
      // batch.
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
  }
}

bool DeleteThroughHandle(HANDLE file, DWORD attributes, DWORD* error) {
  struct {
    DWORD flags;
  } posix = {DispositionDelete | DispositionPosixSemantics | DispositionIgnoreReadOnly};
  if (SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(DispositionInfoEx), &posix,
                                 sizeof posix))
    return true;
  DWORD last = GetLastError();
  // Older systems, other file systems and Wine know only the plain form,
  // which a read-only attribute stops.
  if (last == ERROR_INVALID_PARAMETER || last == ERROR_NOT_SUPPORTED || last == ERROR_INVALID_FUNCTION) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      // Zero times leave them as they are; only the settable bits go back.
      constexpr DWORD settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      FILE_BASIC_INFO basic = {};
      basic.FileAttributes = attributes & settable;
      // Zero would leave the attributes unchanged, so NORMAL stands for none: read-only alone
      // becomes NORMAL.
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      // Its result is not checked; a failure here shows up as the plain disposition's error.
      SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    // With this form, the name stays until the last handle on the file closes.
    FILE_DISPOSITION_INFO plain = {TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &plain, sizeof plain)) return true;
    last = GetLastError();
  }
  if (error) *error = last;
  return false;
}

bool IsSameFolder(const std::wstring& a, const std::wstring& b) {
  HandleFacts facts[2];
  const std::wstring* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    if (paths[i]->empty()) return false;
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so links are followed to their target.
    UniqueFile folder(CreateFileW(paths[i]->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A zero id cannot prove two folders are the same, so it counts as a mismatch.
    if (!folder || !QueryFacts(folder.get(), &facts[i]) || !(facts[i].attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        facts[i].fileId == 0)
      return false;
  }
  return facts[0].volume == facts[1].volume && facts[0].fileId == facts[1].fileId;
}

std::wstring FinalPathOf(HANDLE file) {
  // VOLUME_NAME_DOS gives a drive-letter path with the long-path prefix, which is stripped here.
  return WithoutLongPathPrefix(Queried([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }));
}

}  // namespace nmb
