/*
 * Converts loosely typed JSON values to booleans, integers, reals and text, giving an empty result
 * or the caller's fallback where a number cannot be read. The member readers look a key up with
 * find_member() and pass the value on, so truth_or(), text_or() and int_or() follow the rules of
 * truth_value(), text_of() and to_int(). Texts are trimmed with the ASCII helpers before they are
 * read as numbers or truth values. The clamps at the end work on plain numbers, and no state is
 * kept between calls.
 */
#include "utils/json_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "utils/number_text.h"

namespace brilvane {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The result is a view into the caller's characters and is valid only as long as they are. A text
// of nothing but blanks gives an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
  return out;
}

const Json* find_member(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto found = map.find(key);
  // The pointer leads into `map` itself, so adding or removing members there can leave it
  // dangling.
  return found == map.end() ? nullptr : &*found;
}

bool truth_or(const Json& map, const char* key, bool fallback) {
  const Json* value = find_member(map, key);
  return value ? truth_value(*value) : fallback;
}

std::string text_or(const Json& map, const char* key, std::string_view fallback) {
  const Json* value = find_member(map, key);
  return value ? text_of(*value) : std::string(fallback);
}

int64_t int_or(const Json& map, const char* key, int64_t fallback) {
  const Json* value = find_member(map, key);
  // Falls back both for a missing member and for one to_int() cannot read: the number 7.9 gives 7,
  // the text "7.9" gives the fallback.
  return value ? to_int(*value).value_or(fallback) : fallback;
}

Json object_member(const Json& map, const char* key) {
  const Json* value = find_member(map, key);
  return value && value->is_object() ? *value : Json::object();
}

bool truth_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<uint64_t>() != 0;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      // NaN compares unequal to 0.0, so without the second test it would count as true.
      return d != 0.0 && !std::isnan(d);
    }
    case Json::value_t::string: {
      const std::string t = lower(trim(value.get_ref<const std::string&>()));
      // Compares spellings, not numbers: " Off " is false, but "0.0" is true.
      return !(t.empty() || t == "false" || t == "0" || t == "no" || t == "off");
    }
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return false;
  }
}

namespace {

std::optional<int64_t> int_of_double(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  // Cut first, then compared with the range, because casting a double that does not fit is
  // undefined. -2^63 passes, since int64_t holds it.
  const double cut = std::trunc(d);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (cut >= 9223372036854775808.0 || cut < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(cut);
}

std::optional<int64_t> parse_decimal(std::string_view t) {
  t = trim(t);
  // from_chars accepts a leading '-' but no '+', so the plus is taken off by hand.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  int64_t out = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // from_chars stops at the first non-digit and still reports success; without the check of `end`,
  // "12px" would read as 12.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<int64_t> to_int(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: return value.get<int64_t>();
    case Json::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      // A larger value would come out of the cast as a negative number.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    case Json::value_t::number_float: return int_of_double(value.get<double>());
    case Json::value_t::string: return parse_decimal(value.get_ref<const std::string&>());
    default: return std::nullopt;
  }
}

std::optional<double> to_double(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::string: return parse_real(trim(value.get_ref<const std::string&>()));
    default: return std::nullopt;
  }
}

double finite_or(const Json& value, double fallback) {
  const auto d = to_double(value);
  return d && std::isfinite(*d) ? *d : fallback;
}

// Sign, base prefix and underscores are taken off by hand, as from_chars handles none of them
// here: " -0x_1A " leaves the digits 1A in base 16, which is 26, and returns -26. Values other
// than texts follow to_int(), so true gives 1.
int64_t coerce_int(const Json& value, int64_t fallback) {
  if (value.is_null()) return fallback;
  if (!value.is_string()) return to_int(value).value_or(fallback);

  std::string_view t = trim(value.get_ref<const std::string&>());
  if (t.empty()) return fallback;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.size() >= 2 && t[0] == '0') {
    const char p = ascii_lower(t[1]);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    // Only a prefix that named a base is removed; in "07" the 0 stays for the leading-zero test
    // below.
    if (base != 10) {
      t.remove_prefix(2);
      // An underscore may also follow the prefix directly ("0x_1A").
      if (!t.empty() && t.front() == '_') t.remove_prefix(1);
    }
  }
  // Digits with single underscores between them.
  std::string digits;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '_') {
      // Refuses an underscore at either end or before another one: "1_000" reads as 1000, while
      // "1__0" and "0x__1" give the fallback.
      if (i == 0 || i + 1 == t.size() || t[i + 1] == '_') return fallback;
      continue;
    }
    digits.push_back(t[i]);
  }
  // Catches a bare sign or a bare prefix such as "0x".
  if (digits.empty()) return fallback;
  // Looks at the digits after the underscores are gone, so "0_7" is refused like "07", while "00"
  // reads as 0.
  if (base == 10 && digits.size() > 1 && digits[0] == '0' &&
      digits.find_first_not_of('0') != std::string::npos) {
    return fallback;
  }
  uint64_t magnitude = 0;
  // Read as unsigned, so a second sign, as in "--5", is no digit and leads to the fallback.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return fallback;
  // The limit is the same for both signs, so negating m below cannot overflow.
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return fallback;
  const auto m = static_cast<int64_t>(magnitude);
  return negative ? -m : m;
}

std::string text_of(const Json& value) {
  // dump() would add quotes and escapes to a text, so texts are returned directly.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

double clamp_value(double value, double low, double high) {
  const double upper = (high < value) ? high : (std::isnan(value) ? high : value);
  // The lower bound is applied last and wins when the bounds are crossed: value 5 with low 10 and
  // high 3 gives 10.
  return (low > upper) ? low : upper;
}

int64_t clamp_to_int(double value, int64_t low, int64_t high) {
  const double c = clamp_value(value, static_cast<double>(low), static_cast<double>(high));
  if (c <= static_cast<double>(low)) return low;
  // Must come before the cast: the largest int64_t rounds up to 2^63 as a double, which no longer
  // fits. Returning the integer bound also keeps it exact where its double is rounded.
  if (c >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(c);
}

}  // namespace brilvane
