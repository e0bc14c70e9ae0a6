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

// Deletes a folder tree silently and permanently; links inside it go as
// links, never followed. Refuses, doing nothing, what MayDeleteFolderTree
// refuses.
void DeleteFolderTree(const std::string& path);

// Whether a folder of that path exists.
bool FolderExists(const std::string& path);

// The check DeleteFolderTree makes before it deletes anything: the folder,
// as given, as its full long path and as its final path (links and
// substituted drives followed), is plainly one folder that holds no system,
// program or profile folder, is on no administrative share, and is neither
// this program's folder nor the current install folder, nor holds either,
// nor lies inside either. A folder whose final path cannot be found is
// refused.
bool MayDeleteFolderTree(const std::string& path);

// The same check for a folder that is only ever removed once it is empty
// (the folder-removal script): it may hold this program's folder and the
// install folder, which will be gone by then.
bool MayRemoveFolderOnceEmpty(const std::string& path);

}  // namespace nmb
