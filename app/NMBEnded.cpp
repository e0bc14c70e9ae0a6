// Program entry: module start-up, the reseller code, then the switch table.
#include <windows.h>

#include "app/Startup.h"
#include "app/Switches.h"
#include "localization/NMBUnicodeMisc.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  nmb::InitializeLocalization();
  // No window exists until a dialog or a shell call needs one, and the one
  // made then is never shown (see ApplicationWindow).
  nmb::DecodeResellerCode();
  nmb::RunSwitches(nmb::SplitCommandLine(GetCommandLineA()));
  ExitProcess(0);
}
