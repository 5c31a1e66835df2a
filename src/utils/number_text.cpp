#include "utils/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace brilvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal text that from_chars found out of range lies beyond the largest double (true)
// or below the smallest (false): the position of its first significant digit, shifted by its
// exponent, is far above zero in the one case and far below in the other.
bool overflows(std::string_view text) {
  int64_t magnitude = 0;
  bool seen_point = false;
  bool seen_significant = false;
  size_t i = 0;
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      seen_point = true;
    } else if (!seen_significant && text[i] == '0') {
      if (seen_point) --magnitude;
    } else if (!seen_significant) {
      seen_significant = true;
      if (seen_point) --magnitude;
    } else if (!seen_point) {
      ++magnitude;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::string_view exponent = text.substr(i + 1);
    const bool negative = exponent.starts_with('-');
    if (negative || exponent.starts_with('+')) exponent.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
    // An exponent too long for 64 bits decides by its sign alone.
    if (ec == std::errc::result_out_of_range) return !negative;
    // Compared, not added: an exponent near 2^63 plus the digits' place would overflow.
    return negative ? value < magnitude : value > -magnitude;
  }
  return magnitude > 0;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
  // Large enough for every finite double in fixed form: 309 digits, a sign, the point, 17 decimals.
  char buffer[340];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
  return std::string(buffer, result.ptr);
}

std::string format_general(double value, int significant) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                    std::clamp(significant, 1, 17));
  return std::string(buffer, result.ptr);
}

std::optional<double> parse_real(std::string_view text) {
  std::string_view unsigned_text = text;
  const bool negative = unsigned_text.starts_with('-');
  if (negative || unsigned_text.starts_with('+')) unsigned_text.remove_prefix(1);
  // from_chars takes its own '-' but no '+', and neither a second sign.
  if (unsigned_text.empty() || unsigned_text.front() == '-' || unsigned_text.front() == '+') return std::nullopt;
  double value = 0.0;
  const char* first = unsigned_text.data();
  const char* last = first + unsigned_text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    value = overflows(unsigned_text) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace brilvane
