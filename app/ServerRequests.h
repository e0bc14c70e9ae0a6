// Requests to the dispatch server: the pages opened in the browser and the
// background submission of an address.
#pragma once
#include <string>

namespace nmb {

void OpenDispatchPage(int operationCode);
void SendMailAddress(const std::string& address);

}  // namespace nmb
