// Deleting folder trees: the guard's view of this system (its protected
// folders, how it resolves a path) and a walk through handles.
#pragma once
#include <functional>
#include <string>

namespace nmb {

// Deletes a folder tree silently and permanently, when MayDeleteFolderTree
// allows it. The walk works through handles: a folder stays open while its
// entries are opened relative to it, a link inside goes as a link (never
// entered), and an entry that is no longer what was listed is left alone.
// With `evidence`, only a folder that holds a file of that name directly
// goes. An entry in use is registered for deletion at the next restart when
// this process runs elevated.
void DeleteFolderTree(const std::string& path, const char* evidence = nullptr);

// The check DeleteFolderTree makes: the folder, as given, as its full long
// path and as its final path (links and substituted drives followed), is
// plainly one folder on a local disk that is and holds no known folder of
// the system and no profile, lies nowhere in the Windows folder, and is
// neither this program's folder nor the current install folder, nor holds
// either, nor lies inside either.
bool MayDeleteFolderTree(const std::string& path);

// The same check for a folder that is only ever removed once it is empty
// (the folder-removal script): it may hold this program's folder and the
// install folder, which will be gone by then, and lie on a share.
bool MayRemoveFolderOnceEmpty(const std::string& path);

// For tests: called after a folder has been listed and before each of its
// entries is opened, with the folder's path and the entry's name.
using TreeWalkHook = std::function<void(const std::wstring& folder, const std::wstring& name)>;
void SetTreeWalkHookForTest(TreeWalkHook hook);

}  // namespace nmb
