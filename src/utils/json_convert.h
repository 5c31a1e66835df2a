#pragma once
// Lenient reading of stored and outside JSON values. Everything in a settings document or a device
// reply is outside input: these helpers never throw and never hand back a non-finite number unless
// the caller asks for the raw reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brilvane {

using Json = nlohmann::ordered_json;

// Truth value: false for false, null, 0, NaN, the empty text, an empty list or object, and for the
// texts "false", "0", "no" and "off" (trimmed, any case); true for everything else.
bool truth_value(const Json& value);

// Integer conversion: a number is cut toward zero (non-finite or out of the 64-bit range: none),
// a boolean gives 0 or 1, a text must spell a decimal integer with optional surrounding blanks.
std::optional<int64_t> to_int(const Json& value);

// Real conversion: a number, a boolean (0 or 1), or a text that spells a number with a decimal
// point whatever the locale (parse_real). The result may be non-finite when the value spells "nan"
// or "inf" or lies beyond a double's range; use finite_or() when that must not happen.
std::optional<double> to_double(const Json& value);

// Like to_double but a non-finite or unreadable value gives `fallback`.
double finite_or(const Json& value, double fallback);

// Tolerant integer literal reading: texts take their base from a 0x/0o/0b prefix (any case, sign
// before the prefix, blanks around, single underscores between digits); a base-10 literal with a
// leading 0 is invalid unless all its digits are 0. Null, empty and unreadable values give `fallback`.
int64_t coerce_int(const Json& value, int64_t fallback);

// The value's text form: a text as it is, any other value as compact JSON.
std::string text_of(const Json& value);

// Clamp with the bound as the first operand of each comparison: a NaN yields the upper bound.
double clamp_value(double value, double low, double high);

// Clamp a real into [low, high] and convert it to an integer without undefined behaviour:
// NaN gives `high`, the result is cut toward zero.
int64_t clamp_to_int(double value, int64_t low, int64_t high);

// The value stored under `key`, or nullptr when the key is missing (a stored null is a value).
const Json* find_member(const Json& map, const char* key);
// A pointer into a temporary would dangle at the end of the statement.
const Json* find_member(Json&& map, const char* key) = delete;

// A member read with a default: the member's truth value / text form (text_of) / integer (to_int,
// an unreadable value also gives `fallback`), or `fallback` when the key is missing or `map` is not
// an object. A stored null is a value (false, "null", unreadable).
bool truth_or(const Json& map, const char* key, bool fallback);
std::string text_or(const Json& map, const char* key, std::string_view fallback = "");
int64_t int_or(const Json& map, const char* key, int64_t fallback);

// The object stored under `key`: a copy, or an empty object when the key is missing or holds
// anything but an object (a settings section that is unusable counts as empty).
Json object_member(const Json& map, const char* key);

// ASCII character tests and case changes that, unlike <cctype>'s, never follow the process's
// locale (under a Turkish locale std::tolower leaves 'I' as it is): keys, names and numbers read
// the same on every desktop.
bool is_ascii_space(char c);  // blank, tab, line feed, vertical tab, form feed, carriage return
char ascii_lower(char c);
char ascii_upper(char c);

// Trim ASCII white space from both ends.
std::string_view trim(std::string_view text);

// Copies with the ASCII letters in lower / upper case; every other byte as it is.
std::string lower(std::string_view text);
std::string upper(std::string_view text);

}  // namespace brilvane
