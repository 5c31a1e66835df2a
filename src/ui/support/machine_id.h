#pragma once
// The machine id by which support staff recognise an installation: a text of 20 decimal digits
// kept in the settings document (top-level "machine_id"). It is made once from a random UUID and
// read back unchanged afterwards; a stored value of another form is normalised by a fixed rule.
// A pure function apart from the random UUID for an empty input; any thread.
#include <string>
#include <string_view>

namespace brilvane {

inline constexpr size_t MACHINE_ID_LENGTH = 20;

// The stored text is trimmed (Unicode white space). When it holds at least 20 digits (Unicode
// numeric type Decimal or Digit: ASCII, other scripts, full-width, superscript, circled) the first
// 20 of them, as they are, are the id. Otherwise the seed is the trimmed text, or the 32 lower-case
// hex digits of a new random UUID when it is empty; the SHA-256 digest of the seed's UTF-8 bytes,
// read as one unsigned big-endian number and written in decimal, gives the id as its first 20
// characters.
std::string _machine_id_digits(std::string_view stored);

}  // namespace brilvane
