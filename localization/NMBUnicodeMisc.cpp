#include "localization/NMBUnicodeMisc.h"

namespace nmb {

void InitializeLocalization() {}

}  // namespace nmb
