#pragma once
// Unicode-aware text helpers for matching device names: lower-casing and the reduction of a name to
// its letters and digits (plus the CJK unified ideographs), both on UTF-8 text. Invalid UTF-8
// bytes are kept as they are by `unicode_lower` and dropped by `letters_and_digits`.
#include <string>
#include <string_view>

namespace brilvane {

std::string unicode_lower(std::string_view text);
std::string letters_and_digits(std::string_view text);

}  // namespace brilvane
