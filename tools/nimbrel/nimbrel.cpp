// Stand-in for the product's main program.
//
//   nimbrel.exe [--hyphen] [--blank] [--hang] [--log FILE]
//
// Opens a top-level window titled "Quorbel Nim-Brel" (--hyphen) and/or one
// titled "Quorbel Nim Brel" (--blank); with neither, both. Appends a line to
// the log for its start and for each WM_CLOSE, and exits when its windows
// are gone. The default log is nimbrel.log beside the exe. With --hang the
// windows' threads stop taking messages once the windows exist, as a hung
// product's would; such a stand-in has to be ended from outside.
#include <windows.h>

#include <string>

namespace {

std::string g_log;
bool g_hang = false;

void Log(const std::string& line) {
  HANDLE file = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE: {
      char title[64] = {};
      GetWindowTextA(hwnd, title, sizeof title);
      Log(std::string("WM_CLOSE ") + title);
      // Reply first, destroy after (see WindowThread).
      PostMessageA(hwnd, WM_APP, 0, 0);
      return 0;
    }
    case WM_APP:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

struct WindowSpec {
  const char* title;
  int y;
  HANDLE ready;
};

// Without a window manager, Wine's X11 driver waits two seconds while it
// unmaps a window. So WM_CLOSE is answered before the window goes, and each
// window has a thread of its own to take its WM_CLOSE meanwhile.
DWORD WINAPI WindowThread(void* param) {
  const WindowSpec* window = static_cast<const WindowSpec*>(param);
  HWND hwnd = CreateWindowExA(0, "NimBrelStandIn", window->title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, window->y, 360,
                              120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetEvent(window->ready);
  if (!hwnd) return 1;
  if (g_hang) Sleep(INFINITE);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  bool hyphen = false, blank = false;
  for (int i = 1; i < __argc; ++i) {
    const std::string arg = __argv[i];
    if (arg == "--hyphen") hyphen = true;
    else if (arg == "--blank") blank = true;
    else if (arg == "--hang") g_hang = true;
    else if (arg == "--log" && i + 1 < __argc) g_log = __argv[++i];
  }
  if (!hyphen && !blank) hyphen = blank = true;
  if (g_log.empty()) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, n);
    g_log = self.substr(0, self.find_last_of('\\') + 1) + "nimbrel.log";
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "NimBrelStandIn";
  RegisterClassA(&wc);
  WindowSpec specs[2] = {{"Quorbel Nim-Brel", 40, nullptr}, {"Quorbel Nim Brel", 200, nullptr}};
  HANDLE threads[2];
  DWORD count = 0;
  for (int i = 0; i < 2; ++i) {
    if (i == 0 ? !hyphen : !blank) continue;
    specs[i].ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    threads[count++] = CreateThread(nullptr, 0, WindowThread, &specs[i], 0, nullptr);
    WaitForSingleObject(specs[i].ready, 10000);
  }
  Log(std::string("started") + (hyphen ? " hyphen" : "") + (blank ? " blank" : "") + (g_hang ? " hung" : ""));
  WaitForMultipleObjects(count, threads, TRUE, INFINITE);
  Log("exited");
  return 0;
}
