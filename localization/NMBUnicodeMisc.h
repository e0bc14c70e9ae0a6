// Install folder, language texts and language fonts.
#pragma once
#include <string>

namespace nmb {

// Module start-up: runs once before the command line is read.
void InitializeLocalization();

}  // namespace nmb
