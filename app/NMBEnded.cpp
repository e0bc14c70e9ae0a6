// Program entry: start-up, then the switch table in its fixed order.
#include <windows.h>

#include <string>
#include <vector>

#include "app/BatchRemovers.h"
#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/RemovalActions.h"
#include "app/ServerRequests.h"
#include "app/Switches.h"
#include "common/Text.h"
#include "localization/NMBUnicodeMisc.h"
#include "messenger/StopMessenger.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {
namespace {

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

}  // namespace
}  // namespace nmb

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  nmb::InitializeLocalization();
  // No window exists until a dialog or a shell call needs one, and the one
  // made then is never shown (see ApplicationWindow).
  nmb::DecodeResellerCode();
  nmb::RunSwitches(nmb::SplitCommandLine(GetCommandLineA()));
  ExitProcess(0);
}
