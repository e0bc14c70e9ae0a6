// The install switch: migrating the machine-wide values and removing the
// previous install folder.
#pragma once

namespace nmb {

void MigrateSuppInfo();
void RemoveOldInstallFolder();

}  // namespace nmb
