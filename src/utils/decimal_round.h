#pragma once
// Rounding to a number of decimal places the way stored settings expect it: the exact binary value
// of the number is rounded, exact halfway cases to the even digit (0.125 -> 0.12, 2.345 -> 2.35,
// because 2.345 is stored as slightly more than 2.345). Pure; any thread.

namespace brilvane {

// `value` rounded to `places` decimals (0 to 15); a non-finite value comes back unchanged.
double round_decimals(double value, int places);

}  // namespace brilvane
