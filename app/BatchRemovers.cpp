#include "app/BatchRemovers.h"

namespace nmb {

void WriteSelfDeleteScript() {}
void WriteFolderRemovalScript(const std::string&) {}

}  // namespace nmb
