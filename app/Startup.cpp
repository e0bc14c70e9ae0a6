#include "app/Startup.h"

#include <windows.h>

#include "app/BatchRemovers.h"
#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/RemovalActions.h"
#include "app/ServerRequests.h"
#include "app/Switches.h"
#include "common/Text.h"
#include "messenger/StopMessenger.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

void DecodeResellerCode() {
  const std::string stored = GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueResellerCode);
  int32_t code = 0;
  ResellerCode = ParseInt32(UnscrambleText(ScrambleKey, stored), code) ? code : 0;
}

namespace {

// A row's failure (memory, most likely) never stops a later row.
template <typename Action>
void RunRow(const std::vector<std::string>& parameters, const char* name, Action action) {
  if (!FindSwitch(parameters, name)) return;
  try {
    action();
  } catch (...) {
  }
}

}  // namespace

void RunSwitches(const std::vector<std::string>& parameters) {
  RunRow(parameters, "install", [] {
    MigrateSuppInfo();
    RemoveOldInstallFolder();
  });
  RunRow(parameters, "successful", RunSuccessfulSequence);
  RunRow(parameters, "fullprodupd", [] { OpenDispatchPage(2); });
  RunRow(parameters, "closeapp", CloseProductWindows);
  RunRow(parameters, "remove", RunRemoveSequence);
  RunRow(parameters, "runapp", RunProduct);
  RunRow(parameters, "stopmessenger", StopMessenger);
  // The address is always parameter 2, so the switch has to come first.
  if (parameters.size() == 3) RunRow(parameters, "sendmail", [&] { SendMailAddress(parameters[2]); });
  RunRow(parameters, "delete", WriteSelfDeleteScript);
}

}  // namespace nmb
