#pragma once
// JSON documents as text: the lenient reading and the exact indented writing used for every
// document the application keeps on disk (settings, session state, reports).
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// The deepest nesting of arrays and objects accepted from any JSON the program reads. Real
// documents stay far below it; a deeper one is refused whole (the salvaging reading leaves out only
// the values past it), since copying, writing or indenting such a document costs stack and space
// that grow with its depth.
inline constexpr int JSON_MAX_DEPTH = 64;

// The one door through which JSON text from files and peers is parsed: strict JSON, nesting capped
// at JSON_MAX_DEPTH, in time linear in the text however many keys an object holds. Of a key that
// occurs twice in one object the last value counts (at the position of the first). Every failure
// throws std::invalid_argument with the reason: a syntax error, a number beyond the range of a
// double (1e400), nesting deeper than the cap.
Json parse_json_capped(std::string_view text);

// Parses a JSON text. Surrounding white space is ignored, a leading UTF-8 byte-order mark is
// dropped, the text ends at its first NUL byte outside a string, the bare words NaN, Infinity and
// -Infinity are read as those numbers, and of a key that occurs twice in one object the last value
// counts (at the position of the first). Any other deviation from JSON, text that is not valid
// UTF-8 and nesting deeper than JSON_MAX_DEPTH give none. Never throws.
std::optional<Json> parse_json_text(std::string_view text);

// A document read by parse_json_text_salvaging, and whether it was read only after repairs.
struct SalvagedJson {
  Json document;
  bool repaired = false;  // a byte was replaced or dropped, or a value left out: the text differs from the document
};

// Reads a document that holds a user's values (the settings) so that one bad value costs only
// itself: as parse_json_text, except that
// - bytes which are not valid UTF-8 and control bytes inside a string (a NUL among them) become
//   U+FFFD, and a backslash that starts no escape JSON knows (the \U of a hand-typed "C:\Users",
//   one before a control byte, half a surrogate pair) stands for itself;
// - a control byte between values (a NUL among them) reads as white space; a NUL after a whole
//   value at the top level still ends the text, and what follows it is a repair too;
// - a number beyond the range of a double (1e999, whatever the length of its exponent) or not
//   finite (NaN, Infinity, -Infinity) and an array or object nested deeper than JSON_MAX_DEPTH
//   read as missing: an object leaves its member out, an array holds null in its place (the
//   elements after it keep their positions).
// Never throws.
std::optional<SalvagedJson> parse_json_text_salvaging(std::string_view text);

// `value` with every number that is not finite read as missing, the way parse_json_text_salvaging
// reads one: left out of an object, null in an array. For documents that other programs read too,
// which know no NaN or Infinity.
Json without_non_finite(Json value);

// Writes `value` as indented JSON: two spaces per level, a line break (`newline`) after every
// member and element, ", " never, ": " between key and value, "{}" and "[]" for empty containers,
// members in the document's own order, non-ASCII characters as they are, no line break at the end.
// Reals take their shortest round-trip form and always show a fraction or an exponent (1.0, 2.8,
// 1e-05, 1e+16); non-finite reals are written NaN, Infinity and -Infinity.
// Throws nlohmann::json::type_error when a text is not valid UTF-8.
std::string dump_json_text(const Json& value, std::string_view newline = "\n");

// Writes `value` on one line, the way line-per-record logs and web bodies carry it: ", " between
// members and elements, ": " between key and value, otherwise as dump_json_text (no line break
// inside, since texts escape theirs). Throws nlohmann::json::type_error when a text is not valid UTF-8.
std::string dump_json_line(const Json& value);

// Shortest round-trip text of a real in the form above.
std::string real_text(double value);

}  // namespace brilvane
