#include "app/InstallActions.h"

namespace nmb {

void MigrateSuppInfo() {}
void RemoveOldInstallFolder() {}

}  // namespace nmb
