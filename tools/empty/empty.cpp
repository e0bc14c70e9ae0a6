// The smallest Win32 program, built like NMBEnded.exe: the bench's baseline.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
