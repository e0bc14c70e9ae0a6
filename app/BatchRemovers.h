// Batch scripts that finish deletions after this program has exited.
#pragma once
#include <string>

namespace nmb {

// Writes "<exe base name>.bat" beside this program's executable and starts
// it hidden; it deletes the executable once this process has ended, then
// itself.
void WriteSelfDeleteScript();

// Writes "nmb_rmdir.bat" to the temporary folder and starts it hidden; it
// removes the entry `productEntry` of `folder` (ending in a backslash) and
// then `folder` once each is empty, then itself. It never deletes content.
// A folder the deletion guard refuses gets no script
// (MayRemoveFolderOnceEmpty).
void WriteFolderRemovalScript(const std::string& folder, const std::string& productEntry);

}  // namespace nmb
