// Whole seconds between two date-times. No platform headers here.
#pragma once
#include <cstdint>

namespace nmb {

// Dates as fractional days; the absolute difference in whole seconds,
// truncated toward zero.
int64_t WholeSecondsBetween(double a, double b);

}  // namespace nmb
