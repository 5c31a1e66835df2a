#include "utils/decimal_round.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brilvane {

double round_decimals(double value, int places) {
  if (!std::isfinite(value)) return value;
  // The C library formats the exact binary value and breaks exact ties to even, which is the
  // rounding wanted; reading the text back gives the nearest double of the rounded decimal.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(places, 0, 15), value);
  return std::strtod(text, nullptr);
}

}  // namespace brilvane
