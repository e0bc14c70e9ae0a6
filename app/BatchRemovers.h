// Batch scripts that finish deletions after this program has exited.
#pragma once
#include <string>

namespace nmb {

void WriteSelfDeleteScript();
void WriteFolderRemovalScript(const std::string& folder);

}  // namespace nmb
