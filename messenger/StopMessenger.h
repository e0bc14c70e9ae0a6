// The stopmessenger switch.
#pragma once

namespace nmb {

void StopMessenger();

}  // namespace nmb
