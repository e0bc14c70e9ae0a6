// Shows the Messenger question ("question") or the failure notice
// ("plain") as the program shows them, and exits with the modal result.
// With "autoclose" the dialog closes itself after five seconds.
#include <windows.h>

#include <cstring>

#include "localization/NMBUnicodeMisc.h"
#include "localization/TntDialogs.h"

namespace {

DWORD WINAPI CloseLater(LPVOID) {
  Sleep(5000);
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"NMBUnicodeForm", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) PostMessageW(w, WM_CLOSE, 0, 0);
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  nmb::InitializeLocalization();
  if (strstr(commandLine, "autoclose")) CloseHandle(CreateThread(nullptr, 0, CloseLater, nullptr, 0, nullptr));
  if (strstr(commandLine, "plain")) {
    nmb::ShowPlainMessage(nmb::GetLangString(1203));
    ExitProcess(0);
  }
  const nmb::TModalResult result =
      nmb::ShowMessageDialog(nmb::GetLangString(1202), nmb::dkInformation, nmb::Buttons({nmb::dbYes, nmb::dbNo}), 0);
  ExitProcess(static_cast<UINT>(result));
}
