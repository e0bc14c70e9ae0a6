/* The work every start of NMBEnded.exe must do, and nothing else, in plain
   C: the bench's baseline. Opens the user's product key for reading, reads
   "id" and "rc", and looks for language.dll in the install folder. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  char folder[MAX_PATH + 16] = "c:\\Program Files\\Quorbel\\NimBrel";
  char code[256];
  DWORD type = 0;
  DWORD size = 0;
  HKEY key = NULL;
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorbel\\NimBrel", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    size = MAX_PATH;
    if (RegQueryValueExA(key, "id", NULL, &type, (BYTE*)folder, &size) != ERROR_SUCCESS || type != REG_SZ || size < 2)
      lstrcpyA(folder, "c:\\Program Files\\Quorbel\\NimBrel");
    folder[MAX_PATH] = '\0';
    size = sizeof code;
    RegQueryValueExA(key, "rc", NULL, &type, (BYTE*)code, &size);
    RegCloseKey(key);
  }
  lstrcatA(folder, "\\language.dll");
  GetFileAttributesA(folder); /* the program would load it when present */
  return 0;
}
