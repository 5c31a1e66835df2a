#pragma once
// Numbers as text for files, peers, reports and lines that programs read back (trace lines,
// display labels): always a decimal point, whatever locale the process has set for the C library.
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

// Fixed-point text with `decimals` decimals (0 to 17), rounded to nearest ("7.250", "-0.500");
// non-finite values as "nan", "inf" and "-inf".
std::string format_fixed(double value, int decimals);

// General format as printf's "%g" writes it in the C locale: `significant` digits (1 to 17),
// trailing zeros and a trailing point dropped (20.0 gives "20", 12.3456789 gives "12.3457",
// 1e-05 and 1e+06 in scientific form); non-finite values as "nan", "inf" and "-inf".
std::string format_general(double value, int significant = 6);

// The real that the whole of `text` spells, read with a decimal point whatever the locale: an
// optional sign, digits with an optional point and exponent, or the words inf, infinity and nan
// (any case). A value beyond a double's range gives an infinity of its sign, one too small for a
// double gives a zero of its sign. Blanks, hexadecimal and anything left over give none.
std::optional<double> parse_real(std::string_view text);

}  // namespace brilvane
