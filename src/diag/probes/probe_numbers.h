#pragma once
// Number forms of the diagnostic records: decimal rounding of measured values and the printf "%g"
// form used inside labels and texts.
//
// Pure functions; any thread.
#include <string>

#include "utils/decimal_round.h"

namespace brilvane {

// `value` as printf's "%g" writes it: six significant digits, trailing zeros and a trailing point
// dropped (20.0 gives "20", 12.5 gives "12.5").
std::string general_format(double value);

}  // namespace brilvane
