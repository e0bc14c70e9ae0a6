/*
 * Whole seconds between fractional-day times: 0.5 days apart gives 43200.
 */
#include <cmath>

#include "net/WholeSeconds.h"

namespace nmb {

int64_t WholeSecondsBetween(double a, double b) {
  return static_cast<int64_t>(std::trunc(std::fabs(a - b) * 86400.0));
}

}  // namespace nmb
