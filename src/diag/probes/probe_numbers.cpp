#include "diag/probes/probe_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace brilvane {

double round_decimals(double value, int places) {
  if (!std::isfinite(value)) return value;
  // Fixed-point text conversion rounds the exact binary value, ties to even, which is exactly the
  // rounding wanted; reading the text back gives the nearest double.
  std::vector<char> text(400);
  auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, places);
  if (written.ec != std::errc()) return value;
  double rounded = value;
  std::from_chars(text.data(), written.ptr, rounded);
  return rounded;
}

std::string general_format(double value) {
  std::array<char, 64> text{};
  const int length = std::snprintf(text.data(), text.size(), "%g", value);
  return length > 0 ? std::string(text.data(), static_cast<size_t>(length)) : std::string();
}

}  // namespace brilvane
