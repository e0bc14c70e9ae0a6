// The steps of the successful and remove switches.
#pragma once

namespace nmb {

void RunSuccessfulSequence();
void RunRemoveSequence();

}  // namespace nmb
