#include "app/RemovalActions.h"

#include "app/InstallActions.h"
#include "app/ProductOps.h"
#include "app/ServerRequests.h"

namespace nmb {

void RunSuccessfulSequence() {
  RemoveOldInstallFolder();
  OpenDispatchPage(11);
}

void RunRemoveSequence() { CloseProductWindows(); }

}  // namespace nmb
