/*
 * Turns the environment variable's text into the whole-run limit, with the parsing kept apart from
 * the environment read so that it depends on its argument alone.
 */
#include "diag/run/auto_diag_timeout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/json_convert.h"
#include "utils/product_env.h"

namespace brilvane {

int auto_diag_timeout_for(const std::optional<std::string>& value) {
  if (!value) return AUTO_DIAG_DEFAULT_TIMEOUT_S;
  std::string_view text = trim(*value);
  const bool negative = !text.empty() && text.front() == '-';
  // Only one sign is taken off, so "+-5" still holds a non-digit below and gives the default.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return AUTO_DIAG_DEFAULT_TIMEOUT_S;
  // A number of more digits than this lies beyond either bound whatever they are.
  const int64_t magnitude = text.size() > 9 ? int64_t{1'000'000'000} : std::stoll(std::string(text));
  // The sign is applied before clamping: "-30" becomes 10, "300" becomes 120 and "+45" stays 45.
  return static_cast<int>(
      std::clamp<int64_t>(negative ? -magnitude : magnitude, AUTO_DIAG_MIN_TIMEOUT_S, AUTO_DIAG_MAX_TIMEOUT_S));
}

int auto_diag_timeout_s() {
  return auto_diag_timeout_for(product_env(AUTO_DIAG_TIMEOUT_ENV));
}

}  // namespace brilvane
