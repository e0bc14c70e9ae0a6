#include "app/TreeDeletion.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>
#include <vector>

#include "app/FolderGuard.h"
#include "common/Application.h"
#include "common/Elevation.h"
#include "common/FileByHandle.h"
#include "common/Log.h"
#include "common/LongPaths.h"
#include "common/WideText.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"
#include "registry/suRegistryCalls.h"

namespace nmb {
namespace {

std::string Utf8(const std::wstring& text) { return Narrow(text, CP_UTF8); }

// Upper case by the file system's rules (not a language's), as UTF-8.
std::string Folded(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  std::wstring upper(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, &upper[0], length, nullptr,
                    nullptr, 0) != length)
    return std::string();
  return Utf8(upper);
}

// Full path under its long names, without the case folding.
std::wstring FullLongPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const std::wstring full =
      Queried([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  if (full.empty()) return std::wstring();
  const std::wstring longName =
      Queried([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(full.c_str(), buffer, size); });
  return longName.empty() ? full : longName;
}

// The guard works on UTF-8; paths from the registry come in the ANSI code
// page.
std::string AnsiToGuardText(const std::string& ansi) { return Utf8(Widen(ansi)); }

class SystemPathResolver final : public PathResolver {
 public:
  std::string FullPath(const std::string& path) const override {
    return Folded(FullLongPath(Widen(path, CP_UTF8)));
  }

  std::string FinalPath(const std::string& path) const override {
    const std::wstring full = FullLongPath(Widen(path, CP_UTF8));
    if (full.empty()) return std::string();
    UniqueFile folder(CreateFileW(WithLongPathPrefix(full).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    HandleFacts facts;
    if (!folder || !QueryFacts(folder.get(), &facts) || !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::string();
    return Folded(FinalPathOf(folder.get()));
  }
};

// Every known folder the system defines, for the user this process runs
// as; virtual ones have no path.
void AddKnownFolders(std::vector<std::string>& folders) {
  EnsureComInitialized();
  UniqueCom<IKnownFolderManager> manager;
  if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_IKnownFolderManager,
                              reinterpret_cast<void**>(manager.receive())))) {
    Log("known folders not listed: the system's known-folder manager is not available");
    return;
  }
  KNOWNFOLDERID* ids = nullptr;
  UINT count = 0;
  if (FAILED(manager.get()->GetFolderIds(&ids, &count))) return;
  for (UINT i = 0; i < count; ++i) {
    UniqueCom<IKnownFolder> folder;
    if (FAILED(manager.get()->GetFolder(ids[i], folder.receive()))) continue;
    wchar_t* path = nullptr;
    if (SUCCEEDED(folder.get()->GetPath(KF_FLAG_DONT_VERIFY, &path)) && path && path[0]) folders.push_back(Utf8(path));
    CoTaskMemFree(path);
  }
  CoTaskMemFree(ids);
}

// %SystemDrive% and %SystemRoot% as the kernel names them: the process's
// environment may come from the user, who can set both.
std::wstring ExpandedSystemPath(std::wstring text) {
  const std::wstring windows = SystemQueryPath(GetSystemWindowsDirectoryW);
  const std::pair<const wchar_t*, std::wstring> known[] = {
      {L"%SYSTEMDRIVE%", windows.substr(0, 2)}, {L"%SYSTEMROOT%", windows}, {L"%WINDIR%", windows}};
  for (const auto& variable : known) {
    const size_t n = wcslen(variable.first);
    if (text.size() >= n && CompareStringOrdinal(text.c_str(), static_cast<int>(n), variable.first,
                                                 static_cast<int>(n), TRUE) == CSTR_EQUAL)
      text = variable.second + text.substr(n);
  }
  if (text.find(L'%') == std::wstring::npos) return text;
  return Queried([&](wchar_t* buffer, DWORD size) { return ExpandEnvironmentStringsW(text.c_str(), buffer, size); });
}

std::wstring RegistryPath(HKEY key, const wchar_t* subkey, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t))
    return std::wstring();
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, &text[0], &size) !=
      ERROR_SUCCESS)
    return std::wstring();
  text.resize(wcsnlen(text.c_str(), text.size()));
  return ExpandedSystemPath(text);
}

void AddRegistryPath(std::vector<std::string>& folders, HKEY key, const wchar_t* subkey, const wchar_t* name) {
  const std::wstring path = RegistryPath(key, subkey, name);
  if (!path.empty()) folders.push_back(Utf8(path));
}

// Every profile of the machine, the folders that hold them, and the
// program folders of both views, as the system keeps them (a 32-bit
// process is not told the 64-bit program folders by the known folders).
void AddMachineFolders(std::vector<std::string>& folders) {
  UniqueRegKey profiles;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                    KEY_READ | KEY_WOW64_64KEY, profiles.receive()) == ERROR_SUCCESS) {
    for (const wchar_t* name : {L"ProfilesDirectory", L"Default", L"Public", L"ProgramData"})
      AddRegistryPath(folders, profiles.get(), nullptr, name);
    wchar_t sid[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = static_cast<DWORD>(sizeof sid / sizeof sid[0]);
      const LONG result = RegEnumKeyExW(profiles.get(), i, sid, &length, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result == ERROR_SUCCESS) AddRegistryPath(folders, profiles.get(), sid, L"ProfileImagePath");
    }
  }
  UniqueRegKey current;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ | KEY_WOW64_64KEY, current.receive()) == ERROR_SUCCESS) {
    for (const wchar_t* name : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir", L"CommonFilesDir",
                                L"CommonFilesDir (x86)", L"CommonW6432Dir"})
      AddRegistryPath(folders, current.get(), nullptr, name);
  }
}

// This program's own folder and the current install folder, as UTF-8.
std::vector<std::string> KeptFolders() {
  return {AnsiToGuardText(ExecutableFolder()),
          AnsiToGuardText(GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueInstallFolder))};
}

enum class Deletion { Tree, OnceEmpty };

// The system's folders in every form, resolved on the first deletion of
// the run.
const GuardForms& SystemGuardForms() {
  static const GuardForms forms = [] {
    GuardedFolders guarded;
    guarded.windows = {Utf8(SystemQueryPath(GetSystemWindowsDirectoryW))};
    AddKnownFolders(guarded.system);
    AddMachineFolders(guarded.system);
    return ResolveGuardedFolders(guarded, SystemPathResolver());
  }();
  return forms;
}

bool MayDelete(const std::string& ansiPath, Deletion kind, GuardRefusal* outcome) {
  const SystemPathResolver resolver;
  GuardForms guarded = SystemGuardForms();
  if (kind == Deletion::Tree) {
    GuardedFolders kept;
    kept.kept = KeptFolders();
    guarded.kept = ResolveGuardedFolders(kept, resolver).kept;
    guarded.localOnly = true;
  }
  GuardRefusal refusal;
  if (MayDeleteFolder(AnsiToGuardText(ansiPath), guarded, resolver, &refusal)) {
    if (outcome) *outcome = std::move(refusal);
    return true;
  }
  // The guarded folders' forms are the system's, in UTF-8.
  if (LogEnabled())
    Log("deletion refused: ", LogAnsi(ansiPath), ": ", GuardRuleText(refusal.rule),
        refusal.folder.empty() ? "" : " (", refusal.folder, refusal.folder.empty() ? "" : ")");
  return false;
}

TreeWalkHook WalkHook;

// Each removal and its outcome, for the diagnostic log.
void LogRemoval(bool removed, const char* what, const std::wstring& path, DWORD error) {
  if (removed) {
    Log(what, " deleted: ", LogWide{path});
  } else if (LogEnabled()) {
    Log(what, " not deleted: ", LogWide{path}, ": ", LogError{error});
  }
}

// The system cannot delete these now, but can when it restarts.
bool IsInUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// One pass over a tree through handles. What is in use is remembered, and
// registered for the next restart at the end: files first, then their
// folders, deepest first.
class TreeWalk {
 public:
  void Run(UniqueFile top, const std::wstring& topPath, DWORD topAttributes) {
    Level first;
    first.handle = std::move(top);
    first.path = topPath;
    first.attributes = topAttributes;
    if (!List(first)) return;
    levels_.push_back(std::move(first));
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next < level.entries.size()) {
        const FolderEntry entry = level.entries[level.next++];
        Visit(level, entry);
        continue;
      }
      Level done = std::move(levels_.back());
      levels_.pop_back();
      DWORD error = 0;
      const bool removed = DeleteThroughHandle(done.handle.get(), done.attributes, &error);
      done.handle.reset();
      LogRemoval(removed, "folder", done.path, error);
      if (!removed && (done.holdsPending || IsInUse(error))) Pending(pendingFolders_, levels_, done.path);
    }
    RegisterPending();
  }

 private:
  struct Level {
    UniqueFile handle;
    std::wstring path;
    DWORD attributes = 0;
    std::vector<FolderEntry> entries;
    size_t next = 0;
    bool holdsPending = false;
  };

  bool List(Level& level) {
    DWORD error = 0;
    if (ListFolder(level.handle.get(), &level.entries, &error)) return true;
    if (LogEnabled()) Log("folder not listed: ", LogWide{level.path}, ": ", LogError{error});
    return false;
  }

  void Visit(Level& level, const FolderEntry& entry) {
    const std::wstring path = level.path + L"\\" + entry.name;
    if (WalkHook) WalkHook(level.path, entry.name);
    const bool listedFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD error = 0;
    UniqueFile child = OpenChild(level.handle.get(), entry.name,
                                 DeletionAccess | (listedFolder ? FILE_LIST_DIRECTORY : 0), ChildOpen::Existing,
                                 &error);
    HandleFacts facts;
    if (child && !QueryFacts(child.get(), &facts)) {
      error = GetLastError();
      child.reset();
    }
    if (!child) {
      LogRemoval(false, listedFolder ? "folder" : "file", path, error);
      if (IsInUse(error)) Pending(listedFolder ? pendingFolders_ : pendingFiles_, levels_, path);
      return;
    }
    if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // Opened as itself: deleting it removes the link, not its target.
      const bool removed = DeleteThroughHandle(child.get(), facts.attributes, &error);
      LogRemoval(removed, "link", path, error);
      return;
    }
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // Listed as a link, but the system opened what it points to (Wine
      // does): what is there is not ours to touch.
      Log("link left: ", LogWide{path}, ": the system opens its target, not the link");
      return;
    }
    if (entry.fileId != 0 && facts.fileId != 0 && entry.fileId != facts.fileId) {
      Log("entry left: ", LogWide{path}, ": it changed after the folder was listed");
      return;
    }
    if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      Level deeper;
      deeper.handle = std::move(child);
      deeper.path = path;
      deeper.attributes = facts.attributes;
      if (!List(deeper)) return;
      levels_.push_back(std::move(deeper));
      return;
    }
    const bool removed = DeleteThroughHandle(child.get(), facts.attributes, &error);
    child.reset();
    LogRemoval(removed, "file", path, error);
    if (!removed && IsInUse(error)) Pending(pendingFiles_, levels_, path);
  }

  // Every folder above a pending entry cannot go before it either.
  static void Pending(std::vector<std::wstring>& list, std::vector<Level>& above, const std::wstring& path) {
    list.push_back(path);
    for (Level& level : above) level.holdsPending = true;
  }

  void RegisterPending() {
    if (pendingFiles_.empty() && pendingFolders_.empty()) return;
    if (!RunsElevated()) {
      Log("entries in use left: registering them for the next restart needs administrator rights");
      return;
    }
    // pendingFolders_ holds each folder after those inside it.
    for (const std::vector<std::wstring>* list : {&pendingFiles_, &pendingFolders_}) {
      for (const std::wstring& path : *list) {
        if (MoveFileExW(WithLongPathPrefix(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
          Log("in use, deleted at the next restart: ", LogWide{path});
        } else if (LogEnabled()) {
          Log("in use, not registered for the next restart: ", LogWide{path}, ": ", LogError{GetLastError()});
        }
      }
    }
  }

  std::vector<Level> levels_;
  std::vector<std::wstring> pendingFiles_;
  std::vector<std::wstring> pendingFolders_;
};

}  // namespace

bool MayDeleteFolderTree(const std::string& path) { return MayDelete(path, Deletion::Tree, nullptr); }

bool MayRemoveFolderOnceEmpty(const std::string& path) { return MayDelete(path, Deletion::OnceEmpty, nullptr); }

void SetTreeWalkHookForTest(TreeWalkHook hook) { WalkHook = std::move(hook); }

void DeleteFolderTree(const std::string& path, const char* evidence) {
  GuardRefusal allowed;
  if (!MayDelete(path, Deletion::Tree, &allowed)) return;
  const std::wstring full = FullLongPath(Widen(path));
  DWORD error = 0;
  UniqueFile top = OpenWithoutFollowing(full, DeletionAccess | FILE_LIST_DIRECTORY, &error);
  HandleFacts facts;
  if (!top || !QueryFacts(top.get(), &facts)) {
    if (LogEnabled()) Log("folder tree not opened: ", LogAnsi(path), ": ", LogError{top ? GetLastError() : error});
    return;
  }
  if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    const bool removed = DeleteThroughHandle(top.get(), facts.attributes, &error);
    LogRemoval(removed, "link", full, error);
    return;
  }
  if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Named a link, but the system opened what it points to (Wine does):
  // that is not ours to walk.
  const DWORD byName = GetFileAttributesW(WithLongPathPrefix(full).c_str());
  if (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT)) {
    Log("link left: ", LogAnsi(path), ": the system opens its target, not the link");
    return;
  }
  // The folder held open must be the one the guard decided on: a parent
  // swapped for a link in between would lead elsewhere.
  const std::wstring final = FinalPathOf(top.get());
  if (BackslashedWithoutTrailing(Folded(final)) != allowed.finalPath) {
    Log("deletion refused: ", LogAnsi(path), ": it changed between the check and the deletion");
    return;
  }
  if (evidence) {
    UniqueFile proof = OpenChild(top.get(), Widen(evidence), FILE_READ_ATTRIBUTES, ChildOpen::Existing, &error);
    HandleFacts proofFacts;
    if (!proof || !QueryFacts(proof.get(), &proofFacts) ||
        (proofFacts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      Log("deletion refused: ", LogAnsi(path), ": it holds no ", evidence);
      return;
    }
  }
  Log("deleting folder tree: ", LogAnsi(path));
  TreeWalk().Run(std::move(top), final, facts.attributes);
}

}  // namespace nmb
