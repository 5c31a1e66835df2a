#pragma once
// The machine id that identifies this installation in feedback and reports: 20 decimal digits
// derived from the stored text. Any thread.
#include <string>
#include <string_view>

namespace brilvane {

// The stored text is trimmed. When it holds at least 20 decimal digits (0-9) the first 20 of them,
// in order, are the id. Otherwise the seed is the trimmed text, or 32 lower-case hex digits of a
// new random UUID when it is empty; the SHA-256 digest of the seed's UTF-8 bytes, read as one
// unsigned big-endian number and written in decimal, gives the id as its first 20 characters.
std::string _machine_id_digits(std::string_view stored);

}  // namespace brilvane
