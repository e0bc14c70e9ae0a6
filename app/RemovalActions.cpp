/*
 * Carries out the successful and remove switches as ordered runs of registry edits, folder
 * deletions and a server page. FolderHoldsOnlyProduct decides whether the Start-menu group or the
 * folder above the install folder holds nothing visible but the product's entry. The deleting
 * itself is left to DeleteFolderTree or to the folder-removal script.
 */
#include "app/RemovalActions.h"

#include <shlobj.h>

#include "app/BatchRemovers.h"
#include "app/BatchScripts.h"
#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/TreeDeletion.h"
#include "app/ServerRequests.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"
#include "registry/suRegistryCalls.h"

namespace nmb {
namespace {

constexpr const char ProductEntryName[] = "Nim-Brel";
// The old volume-label bit, which the find data may still carry.
constexpr DWORD VolumeLabelAttribute = 0x8;

// The current user's Start-menu Programs folder, without a trailing
// backslash; empty when the shell cannot name it or it does not exist.
std::string ProgramsFolder() {
  char path[MAX_PATH] = {};
  const HRESULT found = SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(found)) {
    Log("Start-menu Programs folder unknown: ", LogError{static_cast<DWORD>(found)});
    return std::string();
  }
  const std::string folder = path;
  // The existence check lets callers append a subfolder name without testing the parent
  // themselves.
  if (!folder.empty() && FolderExists(folder)) return folder;
  Log("Start-menu Programs folder ", LogAnsi(folder), " does not exist");
  return std::string();
}

}  // namespace

void RunSuccessfulSequence() {
  SetRegistryValue(HKEY_CURRENT_USER, ProductKeyPath, true, KindInteger, ValueFirstTime, RegistryValue::Integer(1));
  SetRegistryValue(HKEY_CURRENT_USER, ProductKeyPath, true, KindInteger, ValueRegsvr32, RegistryValue::Integer(1));
  DeleteRegistryKey(HKEY_LOCAL_MACHINE, UninstallEntryKeyPath);
  RemoveOldProgramFolder();
  RemoveOldInstallFolder();
  OpenDispatchPage(11);
}

void RunRemoveSequence() {
  CloseProductWindows();
  // The install folder is read here, before the product key that holds it is deleted below.
  ScheduleParentFolderRemoval(GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueInstallFolder));
  // Deleting the machine-wide mo value first lets the following CleanMakerKey find the maker key
  // empty and remove it.
  DeleteRegistryValue(HKEY_LOCAL_MACHINE, MakerKeyPath, ValueMo);
  CleanMakerKey(HKEY_LOCAL_MACHINE);
  DeleteRegistryKey(HKEY_CURRENT_USER, ProductKeyPath);
  CleanMakerKey(HKEY_CURRENT_USER);
  RemoveProgramGroup();
}

void RemoveOldProgramFolder() {
  const std::string programs = ProgramsFolder();
  if (programs.empty()) return;
  const std::string old = programs + "\\Nim Brel";
  if (FolderExists(old)) {
    DeleteFolderTree(old);
  } else {
    Log("old Start-menu folder ", LogAnsi(old), " does not exist");
  }
}

void ScheduleParentFolderRemoval(const std::string& installFolder) {
  const std::string parent = ParentFolderOf(installFolder);
  if (parent.empty() || !FolderExists(parent)) {
    Log("folder above the install folder: ", parent.empty() ? "none" : "", LogAnsi(parent),
        parent.empty() ? "" : " does not exist", ", no script");
    return;
  }
  std::string productEntry;
  if (FolderHoldsOnlyProduct(parent, &productEntry)) {
    WriteFolderRemovalScript(parent, productEntry);
  } else {
    Log("folder above the install folder: ", LogAnsi(parent), " holds more than \"", ProductEntryName,
        "\", left alone");
  }
}

bool FolderHoldsOnlyProduct(const std::string& folder, std::string* productEntry) {
  if (productEntry) productEntry->clear();
  WIN32_FIND_DATAA entry;
  // The pattern is appended as is, so the folder must already end in a backslash.
  UniqueFind find(FindFirstFileA((folder + "*.*").c_str(), &entry));
  if (!find) {
    if (LogEnabled()) Log("folder not listed: ", LogAnsi(folder), ": ", LogError{GetLastError()});
    return false;
  }
  int visible = 0;
  std::string product;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    // Hidden, system and volume-label entries are not counted, so such files never stop a folder
    // from counting as product-only.
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | VolumeLabelAttribute)) continue;
    ++visible;
    if (EqualsIgnoreAsciiCase(name, ProductEntryName)) product = name;
  } while (visible <= 1 && FindNextFileA(find.get(), &entry));
  // An empty folder counts as product-only, with no entry. A single visible entry counts only when
  // it is the product's, so a folder holding one other folder gives false.
  if (visible == 0) return true;
  if (visible > 1 || product.empty()) return false;
  if (productEntry) *productEntry = product;
  return true;
}

void CleanMakerKey(HKEY root) {
  const int32_t values = GetRegistryValueNames(root, MakerKeyPath);
  // Subkeys are counted only when there are no values, so the log names whichever of the two kept
  // the key.
  const int32_t subkeys = values == 0 ? GetRegistryKeyNames(root, MakerKeyPath) : 0;
  if (values == 0 && subkeys == 0) {
    DeleteRegistryKey(root, MakerKeyPath);
  } else {
    const int32_t count = values > 0 ? values : subkeys;
    const char* what = values > 0 ? (count == 1 ? " value" : " values") : (count == 1 ? " subkey" : " subkeys");
    Log("registry key ", LogKey{root, MakerKeyPath}, " kept: it holds ", count, what);
  }
}

void RemoveProgramGroup() {
  const std::string programs = ProgramsFolder();
  if (programs.empty()) return;
  const std::string group = programs + "\\Quorbel";
  // A group that cannot be listed, such as one that is not there, gives false and is kept.
  if (FolderHoldsOnlyProduct(group + "\\")) {
    DeleteFolderTree(group);
  } else {
    Log("Start-menu group ", LogAnsi(group), " holds more than \"", ProductEntryName, "\" or is not there, kept");
  }
}

}  // namespace nmb
