#include "common/LibrarySearch.h"

namespace nmb {
namespace {

// The values of the search flags, for headers that name them only for
// newer systems.
constexpr DWORD SearchDllLoadDir = 0x00000100;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
constexpr DWORD SearchSystem32 = 0x00000800;    // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);

// The search flags came with SetDefaultDllDirectories: where one is
// missing, LoadLibraryEx refuses the other.
bool SystemCanRestrictSearch() {
  static const bool can =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
  return can;
}

}  // namespace

void RestrictLibrarySearch() {
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(SearchSystem32)) SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const char* name) {
  return SystemCanRestrictSearch() ? LoadLibraryExA(name, nullptr, SearchSystem32) : nullptr;
}

void PreloadWindowLibraries() {
  static const bool loaded = [] {
    for (const char* name : {"uxtheme.dll", "msimg32.dll"}) LoadSystemLibrary(name);
    return true;
  }();
  (void)loaded;
}

HMODULE LoadLibraryByPath(const std::string& fullPath) {
  if (SystemCanRestrictSearch()) return LoadLibraryExA(fullPath.c_str(), nullptr, SearchDllLoadDir | SearchSystem32);
  // The library's own folder takes the place of this program's folder.
  return LoadLibraryExA(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace nmb
