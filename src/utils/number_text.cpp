#include "utils/number_text.h"

#include <algorithm>
#include <charconv>

namespace brilvane {

std::string format_fixed(double value, int decimals) {
  // Large enough for every finite double in fixed form: 309 digits, a sign, the point, 17 decimals.
  char buffer[340];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
  return std::string(buffer, result.ptr);
}

}  // namespace brilvane
