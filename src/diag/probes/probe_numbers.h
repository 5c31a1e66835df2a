#pragma once
// Number forms of the diagnostic records: decimal rounding of measured values and the printf "%g"
// form used inside labels and texts.
//
// Pure functions; any thread.
#include <string>

namespace brilvane {

// The n-place decimal nearest to the exact value of `value`, ties to the even digit, as a real
// (0.0625 to 3 places gives 0.062; 2.675 to 2 places gives 2.67 because the double lies below
// 2.675). Non-finite values come back unchanged.
double round_decimals(double value, int places);

// `value` as printf's "%g" writes it: six significant digits, trailing zeros and a trailing point
// dropped (20.0 gives "20", 12.5 gives "12.5").
std::string general_format(double value);

}  // namespace brilvane
