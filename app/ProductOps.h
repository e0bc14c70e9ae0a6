// Operations on the product that several actions share.
#pragma once
#include <string>

namespace nmb {

// How long each product window is given to handle WM_CLOSE. A window whose
// thread has stopped taking messages (the system's test for a hung window)
// is not waited for at all.
constexpr unsigned ProductWindowCloseWaitMs = 10000;

// Sends WM_CLOSE to the first window titled "Quorbel Nim-Brel", then to the
// first titled "Quorbel Nim Brel", each time waiting until the window has
// handled it or the bound has passed; does not wait for the product to exit.
void CloseProductWindows();

// Starts "nimbrel.exe" from this program's folder.
void RunProduct();

// Whether a folder of that path exists.
bool FolderExists(const std::string& path);

}  // namespace nmb
