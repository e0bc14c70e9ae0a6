// A library planted beside a program under a system library's name, as an
// attacker would drop it: when loaded, it appends its own file name to
// planted.log beside itself, and does nothing else. It exports nothing, so
// a program that goes on to use it as the real library fails.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  DWORD slash = n;
  while (slash > 0 && path[slash - 1] != L'\\') --slash;
  char line[MAX_PATH + 2];
  int length = 0;
  for (DWORD i = slash; i < n && length < MAX_PATH; ++i) line[length++] = static_cast<char>(path[i]);
  line[length++] = '\r';
  line[length++] = '\n';
  lstrcpyW(path + slash, L"planted.log");
  HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
  }
  DisableThreadLibraryCalls(instance);
  return TRUE;
}
