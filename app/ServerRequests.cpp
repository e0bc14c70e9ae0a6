#include "app/ServerRequests.h"

namespace nmb {

void OpenDispatchPage(int) {}
void SendMailAddress(const std::string&) {}

}  // namespace nmb
