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

void RunSwitches(const std::vector<std::string>& parameters) {
  if (FindSwitch(parameters, "install")) {
    MigrateSuppInfo();
    RemoveOldInstallFolder();
  }
  if (FindSwitch(parameters, "successful")) RunSuccessfulSequence();
  if (FindSwitch(parameters, "fullprodupd")) OpenDispatchPage(2);
  if (FindSwitch(parameters, "closeapp")) CloseProductWindows();
  if (FindSwitch(parameters, "remove")) RunRemoveSequence();
  if (FindSwitch(parameters, "runapp")) RunProduct();
  if (FindSwitch(parameters, "stopmessenger")) StopMessenger();
  // The address is always parameter 2, so the switch has to come first.
  if (FindSwitch(parameters, "sendmail") && parameters.size() == 3) SendMailAddress(parameters[2]);
  if (FindSwitch(parameters, "delete")) WriteSelfDeleteScript();
}

}  // namespace nmb
