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

// The code points of `text`; bytes that are not valid UTF-8 are dropped.
std::u32string decode_utf8(std::string_view text);

// UTF-8 form of code points (surrogates and values beyond U+10FFFF are skipped).
std::string encode_utf8(std::u32string_view code_points);

// `text` without the bytes that are not valid UTF-8.
std::string drop_invalid_utf8(std::string_view text);

// `text` with every byte that is not valid UTF-8 replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// The first / last `count` code points of valid UTF-8 text (the whole text when it is shorter).
std::string_view utf8_head(std::string_view text, size_t count);
std::string_view utf8_tail(std::string_view text, size_t count);

// The value 0..9 of a decimal digit of any script (Unicode category Nd: "5", "٥", full-width
// "５"); -1 for every other code point.
int decimal_digit_value(char32_t code_point);

// Only the letters and digits of `text` (the CJK unified ideographs count as letters), for matching
// device names that differ in punctuation and spacing; invalid UTF-8 bytes are dropped.
std::string letters_and_digits(std::string_view text);

}  // namespace brilvane
