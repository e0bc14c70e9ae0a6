/*
 * Shared product helpers: a folder test, closing the product's windows by title, and starting the
 * product from this program's folder. Each logs its outcome and returns no failure to its caller.
 */
#include "app/ProductOps.h"

#include <windows.h>

#include "common/Application.h"
#include "common/Log.h"

namespace nmb {

bool FolderExists(const std::string& path) {
  // A missing path, an unreachable drive or a plain file all give false.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CloseProductWindows() {
  for (const char* title : {"Quorbel Nim-Brel", "Quorbel Nim Brel"}) {
    HWND window = FindWindowA(nullptr, title);
    if (!window) {
      Log("product window \"", title, "\": none open");
      continue;
    }
    DWORD_PTR result = 0;
    // Returns zero when the wait ran out, the window was hung or the send failed; the product's
    // exit is never waited for.
    if (SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, ProductWindowCloseWaitMs,
                            &result)) {
      Log("product window \"", title, "\": WM_CLOSE handled");
    } else {
      Log("product window \"", title, "\": WM_CLOSE not handled (hung, or not within ", ProductWindowCloseWaitMs,
          " ms): ", LogError{GetLastError()});
    }
  }
}

void RunProduct() {
  const std::string command = "\"" + ExecutableFolder() + "nimbrel.exe\"";
  const UINT started = WinExec(command.c_str(), SW_SHOW);
  // WinExec answers an error number below 32.
  if (started > 31) {
    Log("product started: ", LogAnsi(command));
  } else {
    Log("product not started: ", LogAnsi(command), ": ", LogError{started});
  }
}

}  // namespace nmb
