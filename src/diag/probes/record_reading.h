#pragma once
// Tolerant reading of the probes' own records (trace samples, summaries, test runs). A probe that
// was skipped or timed out leaves a record with defaults only, so a member that is missing, null,
// false, zero, NaN, an empty text, an empty list or an empty object reads as the reader's default.
// A member of the wrong kind where a value is set (a list read as a number, a word read as a
// number, a text read as a record) is not something a probe writes: the reader throws
// std::invalid_argument naming the key.
//
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// The member as a record; an empty object when it is empty. `record` itself may be null.
Json record_in(const Json& record, std::string_view key);

// The member as a real: 0.0 when empty, true as 1.0, a text holding a decimal number as that number.
double real_in(const Json& record, std::string_view key);

// The member as a whole number: like real_in, then cut toward zero.
int64_t count_in(const Json& record, std::string_view key);

// The member as a text: a text as itself, another set value in its JSON form, "" when empty.
std::string text_in(const Json& record, std::string_view key);

// A value read as a list: itself when it is a list, an empty list when it is empty; throws naming
// `what` for anything else.
Json list_value(const Json& value, std::string_view what);

// The member read as a list (list_value).
Json list_in(const Json& record, std::string_view key);

// The member's truth value; `when_missing` when the record lacks the key.
bool flag_in(const Json& record, std::string_view key, bool when_missing = false);

}  // namespace brilvane
