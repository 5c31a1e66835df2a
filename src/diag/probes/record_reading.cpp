/*
 * Reads members of probe records with defaults for whatever counts as empty. Each reader fetches
 * the member through record_member, which tells a missing key from a wrong container, and most
 * then let reads_as_empty decide between the default and a conversion that may throw.
 */
#include "diag/probes/record_reading.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace brilvane {
namespace {

// The member, or null when the record is empty or lacks it.
const Json& record_member(const Json& record, std::string_view key) {
  // The function returns a reference, so the null for a missing member must outlive the call.
  static const Json none;
  if (record.is_null()) return none;
  if (!record.is_object()) {
    throw std::invalid_argument("record expected around '" + std::string(key) + "'");
  }
  const auto found = record.find(key);
  return found == record.end() ? none : *found;
}

// Texts and containers are empty by length, not by content: the text "0" counts as set, and
// real_in then converts it.
bool reads_as_empty(const Json& value) {
  if (value.is_number_float()) return value.get<double>() == 0.0 || std::isnan(value.get<double>());
  if (value.is_string() || value.is_array() || value.is_object()) return value.empty();
  return !truth_value(value);
}

}  // namespace

Json record_in(const Json& record, std::string_view key) {
  const Json& value = record_member(record, key);
  if (reads_as_empty(value)) return Json::object();
  if (!value.is_object()) throw std::invalid_argument("'" + std::string(key) + "' is not a record");
  return value;
}

double real_in(const Json& record, std::string_view key) {
  const Json& value = record_member(record, key);
  if (reads_as_empty(value)) return 0.0;
  if (value.is_array() || value.is_object()) {
    throw std::invalid_argument("'" + std::string(key) + "' is not a number");
  }
  const std::optional<double> number = to_double(value);
  if (!number) throw std::invalid_argument("'" + std::string(key) + "' is not a number");
  // An infinity is not caught by the emptiness test and is turned into 0.0 here.
  return std::isfinite(*number) ? *number : 0.0;
}

int64_t count_in(const Json& record, std::string_view key) {
  // 2.9 becomes 2 and -2.9 becomes -2. The clamp keeps the value inside the integer range, and at
  // half that range the sum of two counts still fits.
  return static_cast<int64_t>(clamp_to_int(std::trunc(real_in(record, key)), INT64_MIN / 2, INT64_MAX / 2));
}

std::string text_in(const Json& record, std::string_view key) {
  const Json& value = record_member(record, key);
  return reads_as_empty(value) ? std::string() : text_of(value);
}

Json list_value(const Json& value, std::string_view what) {
  if (reads_as_empty(value)) return Json::array();
  if (!value.is_array()) throw std::invalid_argument("'" + std::string(what) + "' is not a list");
  return value;
}

Json list_in(const Json& record, std::string_view key) { return list_value(record_member(record, key), key); }

// The default applies only to a missing key or a null record. A key that is present, even with
// null, is judged by its own truth value, and a record of another kind throws in record_member.
bool flag_in(const Json& record, std::string_view key, bool when_missing) {
  if (record.is_object() && !record.contains(key)) return when_missing;
  if (record.is_null()) return when_missing;
  return truth_value(record_member(record, key));
}

}  // namespace brilvane
