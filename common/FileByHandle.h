// Files and folders worked on through handles: a folder stays open while
// its entries are opened relative to it, so no name swapped meanwhile (a
// junction, a symbolic link, a renamed parent) can lead anywhere else.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/WinHandles.h"

namespace nmb {

struct FolderEntry {
  std::wstring name;
  DWORD attributes = 0;
  uint64_t fileId = 0;  // 0 where the file system gives none
};

struct HandleFacts {
  DWORD attributes = 0;
  uint64_t fileId = 0;
  DWORD volume = 0;
};

// Access a tree deletion needs on every entry it removes.
constexpr DWORD DeletionAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Opens a full path; a reparse point at its end is opened as itself, not
// followed (where the system can: Wine follows). Folders open too.
UniqueFile OpenWithoutFollowing(const std::wstring& fullPath, DWORD access, DWORD* error);

enum class ChildOpen { Existing, CreateFile };

// Opens the entry `name` of the open folder `parent` (a single name, no
// separators) as itself: a reparse point is not followed (where the system
// can). CreateFile opens or creates a file, never a folder.
UniqueFile OpenChild(HANDLE parent, const std::wstring& name, DWORD access, ChildOpen how, DWORD* error);

bool QueryFacts(HANDLE file, HandleFacts* facts);

// Every entry of the open folder but "." and "..".
bool ListFolder(HANDLE folder, std::vector<FolderEntry>* entries, DWORD* error);

// Marks the open file or folder for deletion (its name goes at once where
// the system has POSIX semantics, else when the last handle closes); a
// read-only attribute does not stop it. A reparse point opened as itself
// goes as a link.
bool DeleteThroughHandle(HANDLE file, DWORD attributes, DWORD* error);

// Whether two paths lead to the same existing folder, links followed.
bool IsSameFolder(const std::wstring& a, const std::wstring& b);

// The path the system reaches the open file by, without the long-path
// prefix; empty when it cannot tell.
std::wstring FinalPathOf(HANDLE file);

}  // namespace nmb
