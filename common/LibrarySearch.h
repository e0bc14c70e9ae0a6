// Where this program loads libraries from. Windows looks in the program's
// own folder first for any library that is not a known system library, so
// a file dropped beside an installer would run inside it.
#pragma once
#include <windows.h>

#include <string>

namespace nmb {

// Limits every later library search, the delay-loaded system libraries and
// what they pull in included, to the system folder. Where the system cannot
// (Windows 7 without update KB2533623) it takes the current folder out of
// the search, which is all that system offers.
void RestrictLibrarySearch();

// A system library by name, from the system folder only; null when the
// system cannot restrict a search (the caller then loads it as usual).
HMODULE LoadSystemLibrary(const char* name);

// Loads, from the system folder, the libraries that the system's window
// libraries load late by bare name (Wine's theming library takes msimg32
// that way, outside the restricted search): once loaded, a later load by
// name finds them and no file beside this program is looked at. Called
// before the first window.
void PreloadWindowLibraries();

// A library of ours by full path; what it needs comes from its own folder
// or the system folder, never from this program's folder.
HMODULE LoadLibraryByPath(const std::string& fullPath);

}  // namespace nmb
