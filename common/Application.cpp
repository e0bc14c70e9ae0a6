#include "common/Application.h"

#include <objbase.h>

#include "common/LibrarySearch.h"
#include "common/Text.h"

namespace nmb {

const wchar_t* ApplicationTitleW() { return L"Nim-Brel"; }
const char* ApplicationTitleA() { return "Nim-Brel"; }

namespace {

// The hidden owner lives as long as the process: a close request sent to it
// would take the forms it owns with it.
LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HWND ApplicationWindow() {
  static HWND window = [] {
    PreloadWindowLibraries();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ApplicationWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NMBEndedApplication";
    RegisterClassW(&wc);
    // A zero-sized popup without WS_VISIBLE and with the tool-window style
    // never gets a taskbar button, even if someone shows it.
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, ApplicationTitleW(), WS_POPUP, 0, 0, 0,
                                0, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd) {
      SendMessageW(hwnd, WM_NULL, 0, 0);
      ShowWindow(hwnd, SW_HIDE);
    }
    return hwnd;
  }();
  return window;
}

void EnsureComInitialized() {
  // Left when the process ends (the program ends with ExitProcess).
  static const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)entered;
}

void ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit request for whoever runs the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WaitDispatchingMessages(DWORD ms) {
  const DWORD start = GetTickCount();
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) break;
    const DWORD left = ms - elapsed;
    if (quit) {
      Sleep(left);
      break;
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_TIMEOUT) break;
    if (woke == WAIT_FAILED) {
      Sleep(left);
      break;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const size_t slash = LastPathSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace nmb
