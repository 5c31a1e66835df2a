/*
 * Reads typed values out of loosely filled JSON records, with one test, is_set, deciding what
 * counts as empty for all the readers. Most readers go through member() to find the key, then
 * convert a set value or fall back to their default; flag_at and stored_text_at instead ask
 * whether the key is present at all. The object and list readers return references, either into
 * the record or to shared empty values, so nested reads chain without copying. A set value that
 * cannot be converted ends in an exception carrying the key and the value's text.
 */
#include "diag/report_values.h"

#include <cmath>
#include <stdexcept>

#include "utils/json_text.h"
#include "utils/number_text.h"

namespace brilvane {

namespace {

// The three shared defaults are function-local statics, so a reader can return a reference to one
// that stays valid after the call.
const Json& null_json() {
  static const Json null_value;
  return null_value;
}

const Json& empty_object() {
  static const Json object = Json::object();
  return object;
}

const Json& empty_list() {
  static const Json list = Json::array();
  return list;
}

// Being noreturn, it lets number_at and whole_at end with this call instead of a return value.
[[noreturn]] void throw_wrong_kind(std::string_view key, std::string_view wanted, const Json& value) {
  throw std::invalid_argument("report value '" + std::string(key) + "' is not " + std::string(wanted) + ": " +
                              display_text(value));
}

// The member as the record holds it, or none when the record is empty or lacks the key. Throws
// like member().
const Json* present_member(const Json& record, std::string_view key) {
  if (!is_set(record)) return nullptr;
  member(record, key);  // a set record must be an object
  const auto it = record.find(std::string(key));
  return it == record.end() ? nullptr : &*it;
}

}  // namespace

bool is_set(const Json& value) {
  // As the truth value, except that every non-empty text is set ("0" and "false" included).
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return truth_value(value);
}

// The result refers into the record when the key is found, so the record must outlive it; a
// temporary record would leave it dangling.
const Json& member(const Json& record, std::string_view key) {
  if (!is_set(record)) return null_json();
  if (!record.is_object()) {
    throw std::invalid_argument("cannot read '" + std::string(key) + "' from a report value that is no object: " +
                                display_text(record));
  }
  const auto it = record.find(std::string(key));
  return it == record.end() ? null_json() : *it;
}

// Emptiness is tested before kind, so an empty value of another kind, such as 0, false or an empty
// list, gives the empty object and does not throw.
const Json& as_object(const Json& value, std::string_view what) {
  if (!is_set(value)) return empty_object();
  if (!value.is_object()) throw_wrong_kind(what, "an object", value);
  return value;
}

const Json& as_list(const Json& value, std::string_view what) {
  if (!is_set(value)) return empty_list();
  if (!value.is_array()) throw_wrong_kind(what, "a list", value);
  return value;
}

const Json& object_at(const Json& record, std::string_view key) { return as_object(member(record, key), key); }

const Json& list_at(const Json& record, std::string_view key) { return as_list(member(record, key), key); }

double number_at(const Json& record, std::string_view key) {
  const Json& value = member(record, key);
  if (!is_set(value)) return 0.0;
  if (value.is_boolean()) return 1.0;  // false is empty
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    // A text spelling NaN passes is_set because it is not empty, so it has to be caught after the
    // conversion, where it becomes 0.0 like a stored NaN.
    const auto number = to_double(value);
    if (!number) throw_wrong_kind(key, "a number", value);
    return std::isnan(*number) ? 0.0 : *number;
  }
  throw_wrong_kind(key, "a number", value);
}

int64_t whole_at(const Json& record, std::string_view key) {
  // With 2.9 stored the result is 2; a text such as "abc" gives no whole number and falls through
  // to the throw at the end.
  const Json& value = member(record, key);
  if (!is_set(value)) return 0;
  if (value.is_boolean() || value.is_number() || value.is_string()) {
    // A real is cut toward zero; a text must spell a whole number.
    if (const auto whole = to_int(value)) return *whole;
  }
  throw_wrong_kind(key, "a whole number", value);
}

std::string text_at(const Json& record, std::string_view key) {
  const Json& value = member(record, key);
  return is_set(value) ? display_text(value) : std::string();
}

std::string json_text_at(const Json& record, std::string_view key) {
  const Json& value = member(record, key);
  return is_set(value) ? text_of(value) : std::string();
}

// The default applies to an absent key only: a key that is present with null gives false even when
// when_missing is true.
bool flag_at(const Json& record, std::string_view key, bool when_missing) {
  const Json* value = present_member(record, key);
  return value ? is_set(*value) : when_missing;
}

// Unlike text_at, a stored null, 0 or false is shown as None, 0 or False and not replaced by a
// default.
std::string stored_text_at(const Json& record, std::string_view key, std::string_view missing) {
  const Json* value = present_member(record, key);
  return value ? display_text(*value) : std::string(missing);
}

std::vector<std::string> texts_at(const Json& record, std::string_view key) {
  std::vector<std::string> texts;
  // Elements are not tested for emptiness, so a null in the list becomes the text None and the
  // count of texts equals the count of elements.
  for (const Json& item : list_at(record, key)) texts.push_back(display_text(item));
  return texts;
}

std::string display_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    // Unsigned numbers have their own case because one above 9223372036854775807 does not fit
    // int64_t.
    case Json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isnan(d)) return "nan";
      if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
      return real_text(d);
    }
    case Json::value_t::string: return value.get<std::string>();
    // The indent of -1 keeps the dump on one line, and the replace handler substitutes invalid
    // UTF-8 where the default handler would throw.
    default: return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string main_mode_of(const Json& report) {
  return lower(trim(text_at(object_at(report, "runtime"), "main_mode")));
}

std::string general_text(double value) { return format_general(value); }

// Empty texts keep their place: "a", "" and "b" joined with "," give "a,,b", and an empty list
// gives an empty text.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined.append(separator);
    joined.append(texts[i]);
  }
  return joined;
}

}  // namespace brilvane
