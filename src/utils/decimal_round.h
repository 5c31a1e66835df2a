#pragma once
// Rounding to a number of decimal places the way stored settings and diagnostic records expect it:
// the exact binary value of the number is rounded, exact halfway cases to the even digit (0.125 to
// 2 places gives 0.12; 2.345 gives 2.35 and 2.675 gives 2.67, because those doubles lie just above
// and just below the halfway point). Independent of the locale. Pure; any thread.

namespace brilvane {

// `value` rounded to `places` decimals (0 or more), as the nearest double; a non-finite value comes
// back unchanged.
double round_decimals(double value, int places);

}  // namespace brilvane
