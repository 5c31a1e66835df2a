#pragma once
// Unicode-aware trimming and lower-casing of UTF-8 text, for matching names that devices report
// (USB strings may carry non-ASCII blanks or capitals). Bytes that are not valid UTF-8 are kept
// unchanged. Plain functions without state: any thread may call them.
#include <string>
#include <string_view>

namespace brilvane {

// True for the code points of the Unicode White_Space property and the ASCII separators
// U+001C..U+001F.
bool is_unicode_space(char32_t code_point);

// `text` without white space (is_unicode_space) at either end; inner white space is kept.
std::string_view unicode_trim(std::string_view text);

// Copy of `text` with every character that has a lower-case form replaced by it.
std::string unicode_lower(std::string_view text);

// Only the letters and digits of `text` (the CJK unified ideographs count as letters), for matching
// device names that differ in punctuation and spacing; invalid UTF-8 bytes are dropped.
std::string letters_and_digits(std::string_view text);

}  // namespace brilvane
