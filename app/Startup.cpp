#include "app/Startup.h"

#include <windows.h>

#include "app/BatchRemovers.h"
#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/RemovalActions.h"
#include "app/ServerRequests.h"
#include "app/Switches.h"
#include "common/Log.h"
#include "common/Text.h"
#include "messenger/StopMessenger.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

void DecodeResellerCode() {
  const std::string stored = GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueResellerCode);
  int32_t code = 0;
  const bool decoded = ParseInt32(UnscrambleText(ScrambleKey, stored), code);
  ResellerCode = decoded ? code : 0;
  // The code itself goes out in every request URL, which the log shows.
  Log("reseller code: ", decoded ? "decoded from \"rc\"" : "0, \"rc\" holds no number");
}

namespace {

// A row's failure (memory, most likely) never stops a later row.
template <typename Action>
void RunRow(const std::vector<std::string>& parameters, int order, Action action) {
  const char* name = SwitchNames[order - 1];
  if (!FindSwitch(parameters, name)) return;
  const uint64_t start = LogEnabled() ? LogMilliseconds() : 0;
  Log("row ", order, " ", name, ": start");
  try {
    action();
  } catch (...) {
    Log("row ", order, " ", name, ": ended by a failure (out of memory?)");
  }
  if (LogEnabled()) Log("row ", order, " ", name, ": end, took ", LogMilliseconds() - start, " ms");
}

}  // namespace

void RunSwitches(const std::vector<std::string>& parameters) {
  // A mistyped switch runs nothing, by the switch rules; the log at least
  // says so, masked as the command line is.
  if (LogEnabled()) {
    const bool masked = LogMasksParameters(parameters);
    for (size_t i : IgnoredParameters(parameters)) {
      const std::string text = AnsiToUtf8(parameters[i]);
      Log("ignored parameter ", i, ": \"", masked ? MaskAddress(text) : text, "\" matches no switch");
    }
  }
  RunRow(parameters, 1, [] {
    MigrateSuppInfo();
    RemoveOldInstallFolder();
  });
  RunRow(parameters, 2, RunSuccessfulSequence);
  RunRow(parameters, 3, [] { OpenDispatchPage(2); });
  RunRow(parameters, 4, CloseProductWindows);
  RunRow(parameters, 5, RunRemoveSequence);
  RunRow(parameters, 6, RunProduct);
  RunRow(parameters, 7, StopMessenger);
  // The address is always parameter 2, so the switch has to come first.
  if (parameters.size() == 3) {
    RunRow(parameters, 8, [&] { SendMailAddress(parameters[2]); });
  } else if (LogEnabled() && FindSwitch(parameters, SwitchNames[7])) {
    Log("row 8 sendmail: not run, it needs exactly two parameters and there are ", parameters.size() - 1);
  }
  RunRow(parameters, 9, WriteSelfDeleteScript);
}

}  // namespace nmb
