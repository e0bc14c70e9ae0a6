// Shows the Messenger question ("question") or the failure notice
// ("plain") as the program shows them, and exits with the modal result.
#include <windows.h>

#include <cstring>

#include "localization/NMBUnicodeMisc.h"
#include "localization/TntDialogs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  nmb::InitializeLocalization();
  if (strstr(commandLine, "plain")) {
    nmb::ShowPlainMessage(nmb::GetLangString(1203));
    ExitProcess(0);
  }
  const nmb::TModalResult result =
      nmb::ShowMessageDialog(nmb::GetLangString(1202), nmb::dkInformation, nmb::Buttons({nmb::dbYes, nmb::dbNo}), 0);
  ExitProcess(static_cast<UINT>(result));
}
