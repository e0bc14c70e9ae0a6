#include "app/RemovalActions.h"

#include <shlobj.h>

#include "app/BatchRemovers.h"
#include "app/BatchScripts.h"
#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/ServerRequests.h"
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
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path))) return std::string();
  const std::string folder = path;
  return !folder.empty() && FolderExists(folder) ? folder : std::string();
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
  ScheduleParentFolderRemoval(GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueInstallFolder));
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
  if (FolderExists(old)) DeleteFolderTree(old);
}

void ScheduleParentFolderRemoval(const std::string& installFolder) {
  const std::string parent = ParentFolderOf(installFolder);
  if (parent.empty() || !FolderExists(parent)) return;
  std::string productEntry;
  if (FolderHoldsOnlyProduct(parent, &productEntry)) WriteFolderRemovalScript(parent, productEntry);
}

bool FolderHoldsOnlyProduct(const std::string& folder, std::string* productEntry) {
  if (productEntry) productEntry->clear();
  WIN32_FIND_DATAA entry;
  UniqueFind find(FindFirstFileA((folder + "*.*").c_str(), &entry));
  if (!find) return false;
  int visible = 0;
  std::string product;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | VolumeLabelAttribute)) continue;
    ++visible;
    if (EqualsIgnoreAsciiCase(name, ProductEntryName)) product = name;
  } while (visible <= 1 && FindNextFileA(find.get(), &entry));
  if (visible == 0) return true;
  if (visible > 1 || product.empty()) return false;
  if (productEntry) *productEntry = product;
  return true;
}

void CleanMakerKey(HKEY root) {
  if (GetRegistryValueNames(root, MakerKeyPath) == 0 && GetRegistryKeyNames(root, MakerKeyPath) == 0)
    DeleteRegistryKey(root, MakerKeyPath);
}

void RemoveProgramGroup() {
  const std::string programs = ProgramsFolder();
  if (programs.empty()) return;
  if (FolderHoldsOnlyProduct(programs + "\\Quorbel\\")) DeleteFolderTree(programs + "\\Quorbel");
}

}  // namespace nmb
