#pragma once
// Decimal rounding of the measured values in the diagnostic records.
//
// Pure functions; any thread.
namespace brilvane {

// The n-place decimal nearest to the exact value of `value`, ties to the even digit, as a real
// (0.0625 to 3 places gives 0.062; 2.675 to 2 places gives 2.67 because the double lies below
// 2.675). Non-finite values come back unchanged.
double round_decimals(double value, int places);

}  // namespace brilvane
