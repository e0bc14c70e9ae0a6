// Start-up and the switch table.
#pragma once
#include <string>
#include <vector>

namespace nmb {

// Reads "rc" and sets ResellerCode (0 when it does not decode to a number).
void DecodeResellerCode();

// Runs the row of every switch present, in the table's fixed order.
void RunSwitches(const std::vector<std::string>& parameters);

}  // namespace nmb
