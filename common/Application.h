// The program's application object: its title, the hidden owner window,
// COM for the main thread and the message pump used by modeless forms.
#pragma once
#include <windows.h>
#include <string>

namespace nmb {

// "Nim-Brel", as UTF-16 for captions and as ANSI text.
const wchar_t* ApplicationTitleW();
const char* ApplicationTitleA();

// The hidden top-level window that owns dialogs and shell calls. Created on
// first use and never shown, so a run that needs no window makes none.
HWND ApplicationWindow();

// Single-threaded apartment for the main thread, entered once before the
// first shell call; the process's end leaves it.
void EnsureComInitialized();

// Dispatches every pending message of this thread, then returns.
void ProcessMessages();

// Waits `ms` milliseconds while dispatching this thread's messages as they
// come, so its windows keep answering, repainting and moving. A quit
// request stops the dispatching (the rest is slept) and is left for the
// outer loop.
void WaitDispatchingMessages(DWORD ms);

// Full path of this program's executable, and its folder with a trailing
// backslash.
std::string ExecutablePath();
std::string ExecutableFolder();

}  // namespace nmb
