#include "app/InstallActions.h"

#include <windows.h>

#include <vector>

#include "app/ProductOps.h"
#include "app/TreeDeletion.h"
#include "common/Log.h"
#include "common/Text.h"
#include "localization/NMBUnicodeMisc.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

namespace {

bool HasName(const std::vector<std::string>& names, const char* wanted) {
  for (const std::string& name : names)
    if (EqualsIgnoreAsciiCase(name, wanted)) return true;
  return false;
}

}  // namespace

void MigrateSuppInfo() {
  std::vector<std::string> names;
  if (GetRegistryValueNames(HKEY_LOCAL_MACHINE, SuppInfoKeyPath, &names) == 0) {
    Log("install migration: no values under HKLM\\", SuppInfoKeyPath, ", nothing to move");
    return;
  }

  // The machine-wide key is the only copy of these values: it goes only
  // once every write that was attempted has succeeded.
  bool allWritten = true;
  if (HasName(names, ValueSuppSid)) {
    const std::string sid = TrimControlAndBlanks(GetRegistryString(HKEY_LOCAL_MACHINE, SuppInfoKeyPath, ValueSuppSid));
    allWritten &= SetRegistryValue(HKEY_CURRENT_USER, ProductKeyPath, true, KindString, ValueSid,
                                   RegistryValue::Text(sid));
  }
  if (HasName(names, ValueSuppAffiliate)) {
    const std::string text =
        TrimControlAndBlanks(GetRegistryString(HKEY_LOCAL_MACHINE, SuppInfoKeyPath, ValueSuppAffiliate));
    int32_t code = 0;
    ResellerCode = ParseInt32(text, code) ? code : 1;
    allWritten &= WriteResellerValues(ScrambleKey);
  }
  if (allWritten) {
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, ProductKeyPath);
  } else {
    Log("install migration: a write failed, so HKLM\\", ProductKeyPath, " stays");
  }
}

void RemoveOldInstallFolder() {
  const std::string current = GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueInstallFolder);
  const std::string previous = GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueOldInstallFolder);
  // Consumed every time, so a later run never acts on a stale value.
  DeleteRegistryValue(HKEY_CURRENT_USER, ProductKeyPath, ValueOldInstallFolder);
  if (previous.empty()) {
    Log("old install folder: none named");
    return;
  }
  if (EqualsIgnoreAsciiCase(previous, current)) {
    Log("old install folder: the same as the install folder, kept");
    return;
  }
  if (!FolderExists(previous)) {
    Log("old install folder: ", LogAnsi(previous), " does not exist");
    return;
  }
  // The value is the user's to write: only a folder that holds the product's
  // program is taken for an old install. Neither that nor a folder that is
  // never ours to delete is a reason to close the product.
  if (!HoldsProductProgram(previous)) {
    Log("old install folder: ", LogAnsi(previous), " holds no ", ProductProgramName, ", kept");
    return;
  }
  if (!MayDeleteFolderTree(previous)) return;
  CloseProductWindows();
  DeleteFolderTree(previous, ProductProgramName);
}

}  // namespace nmb
