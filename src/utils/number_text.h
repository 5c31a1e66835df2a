#pragma once
// Numbers as text for lines that programs read back (trace lines, display labels): always a
// decimal point, whatever locale the process has set for the C library.
#include <string>

namespace brilvane {

// Fixed-point text with `decimals` decimals (0 to 17), rounded to nearest ("7.250", "-0.500");
// non-finite values as "nan", "inf" and "-inf".
std::string format_fixed(double value, int decimals);

}  // namespace brilvane
