#pragma once
// Reading values out of a diagnostic report and out of the probes' own records (trace samples,
// summaries, test runs). The report is assembled by the program itself, but a probe that was
// skipped, timed out or failed leaves only a fallback record behind, so every read is tolerant of
// what is missing: a value is *empty* when it is missing, null, false, a zero number, a
// NaN, an empty text, an empty list or an empty object, and an empty value reads as the reader's
// default. A NaN counts as empty so that it never reaches a comparison.
//
// What is not tolerated is a value of the wrong kind where a value is set (a list where an object is
// read, a word where a number is read): such a report is not one the program made, and the reader
// throws std::invalid_argument naming the key, which ends the analysis.
//
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// False for an empty value (see above), true for every other value.
bool is_set(const Json& value);

// The member `key` of `record`, or null when `record` is empty or lacks the key. Throws when
// `record` is set but not an object.
const Json& member(const Json& record, std::string_view key);

// A value read as an object: the value itself when it is set, an empty object when it is empty.
// Throws when the value is set but not an object; `what` names it in the error.
const Json& as_object(const Json& value, std::string_view what);

// A value read as a list, likewise.
const Json& as_list(const Json& value, std::string_view what);

// The member read as an object: the value itself when it is set, an empty object when it is empty.
// Throws when the member is set but not an object.
const Json& object_at(const Json& record, std::string_view key);

// The member read as a list: the value itself when it is set, an empty list when it is empty.
// Throws when the member is set but not a list.
const Json& list_at(const Json& record, std::string_view key);

// The member read as a number: 0.0 when empty, true as 1.0, a number as it is, a text holding a
// decimal number as that number (a text spelling NaN counts as empty too). Throws for anything else.
double number_at(const Json& record, std::string_view key);

// The member read as a whole number: 0 when empty, true as 1, a number cut toward zero, a text
// holding a decimal whole number as that number. Throws for anything else.
int64_t whole_at(const Json& record, std::string_view key);

// The member read as a text: its display text, or the empty text when it is empty.
std::string text_at(const Json& record, std::string_view key);

// The member in its JSON text form, as the probes copy names and keys from records into theirs: a
// text as itself, any other set value as compact JSON (true, not True), the empty text when it is
// empty.
std::string json_text_at(const Json& record, std::string_view key);

// The member's truth as the report reads flags: true when it is set (see above; so also for the
// text "false"); `when_missing` when the record is empty or lacks the key. Throws when `record` is
// set but not an object.
bool flag_at(const Json& record, std::string_view key, bool when_missing = false);

// The member "shown as stored": the display text of the value exactly as the record holds it (a null
// shows as None, a NaN as nan), or `missing` when the key is absent.
std::string stored_text_at(const Json& record, std::string_view key, std::string_view missing);

// The member read as a list of texts: the display text of each element in order; an empty value
// gives an empty list. Throws when the member is set but not a list.
std::vector<std::string> texts_at(const Json& record, std::string_view key);

// The text that stands for a value wherever a value is joined into a text: a text as itself, an
// integer in decimal digits, a real in its shortest round-trip form with a point or an exponent
// (16.0, 1e-05; nan, inf, -inf), true and false as True and False, null as None; a list or an
// object as compact JSON.
std::string display_text(const Json& value);

// The report's runtime.main_mode read as a text, white space removed at both ends, lower-cased
// ("screen", "music", "palette", "scene", or whatever else the report holds; empty when unset).
std::string main_mode_of(const Json& report);

// A real in general format, as printf's "%g" writes it in the C locale (a point whatever the
// desktop's locale): six significant digits, trailing zeros and a trailing point dropped (20.0
// gives 20, 19.5 gives 19.5, 12.3456789 gives 12.3457).
std::string general_text(double value);

// `texts` joined with `separator` between them.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace brilvane
