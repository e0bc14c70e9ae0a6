#include "messenger/StopMessenger.h"

namespace nmb {

void StopMessenger() {}

}  // namespace nmb
