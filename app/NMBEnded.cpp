// Program entry: module start-up, the reseller code, then the switch table.
#include <windows.h>
#include <delayimp.h>

#include "app/Startup.h"
#include "app/Switches.h"
#include "common/Interaction.h"
#include "common/LibrarySearch.h"
#include "common/Log.h"
#include "common/WideText.h"
#include "localization/NMBUnicodeMisc.h"

namespace {

// Every delay-loaded library comes from the system folder, whatever the
// order of the first calls: the hook runs before the helper would search.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  return reinterpret_cast<FARPROC>(nmb::LoadSystemLibrary(info->szDll));
}

}  // namespace

// The delay-load helper reads this hook (MinGW-w64's and the one of Visual
// C++; the latter declares it const).
extern "C" {
#if defined(_MSC_VER)
extern const PfnDliHook __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder;
#else
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder;
#endif
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First, before anything touches a delay-loaded library (user32, shell32,
  // wininet, ... and what they pull in): a file of such a name beside this
  // program must never be loaded. Libraries imported the ordinary way
  // (kernel32, advapi32, msvcrt) are known system libraries, resolved
  // before any code runs.
  nmb::RestrictLibrarySearch();
  // Before anything touches a path: a missing disk or network drive is an
  // error the code handles, never a system box that waits for a person.
  nmb::SuppressSystemErrorBoxes();
  // The diagnostic log, when NMB_LOG names one. Its first line holds the
  // install folder, which the localization's start resolves first anyway.
  nmb::OpenLog();
  if (nmb::LogEnabled())
    nmb::LogRunHeader(nmb::GetInstallFolder(), nmb::MaskCommandLine(nmb::Narrow(GetCommandLineW(), CP_UTF8)));
  nmb::InitializeLocalization();
  // No window exists until a dialog or a shell call needs one, and the one
  // made then is never shown (see ApplicationWindow).
  nmb::DecodeResellerCode();
  nmb::RunSwitches(nmb::SplitCommandLine(GetCommandLineA()));
  nmb::Log("end of run, exit code 0");
  ExitProcess(0);
}
