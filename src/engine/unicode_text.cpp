/*
 * Walks UTF-8 text one code point at a time: `decode` reads a value and advances the position, a
 * helper folds or classifies it, and `encode` appends the result to a new string. Both public
 * functions run this loop and differ in what they do with a kept, changed or undecodable piece.
 * ASCII is settled by plain comparisons, and other characters may need the shared locale handle.
 */
#include "engine/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>

namespace brilvane {
namespace {

// The character classes come from the C.UTF-8 locale (full Unicode tables); without it only ASCII
// letters are folded and classified.
locale_t unicode_locale() {
  // Created on the first call and kept for the life of the process. A failed creation is kept too,
  // so callers test for null.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Decodes one code point at `pos`, advancing it; nullopt (one byte consumed) for invalid input.
std::optional<char32_t> decode(std::string_view text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead of 0xF8
  // and up.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return std::nullopt;
  }
  // The mask keeps the lead's payload bits. For E4 B8 AD it is 0x0F, giving 4, and the loop then
  // builds 0x138 and 0x4E2D.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Skips the lead alone, so the byte that broke the sequence is tried as a lead next.
      ++pos;
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3F);
  }
  pos += length;
  return code;
}

void encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

char32_t to_lower(char32_t code) {
  if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + 32 : code;
  const locale_t locale = unicode_locale();
  return locale != static_cast<locale_t>(nullptr) ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale))
                                                  : code;
}

bool is_letter_or_digit(char32_t code) {
  // Answered before the locale is consulted, so these ideographs are kept even without it.
  if (code >= 0x4E00 && code <= 0x9FFF) return true;
  if (code < 0x80) return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  const locale_t locale = unicode_locale();
  return locale != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(code), locale) != 0;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (const auto code = decode(text, pos)) {
      encode(to_lower(*code), out);
    } else {
      // `decode` has moved `pos` one byte on, so this copies exactly the rejected byte.
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string letters_and_digits(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    if (const auto code = decode(text, pos); code && is_letter_or_digit(*code)) encode(*code, out);
  }
  return out;
}

}  // namespace brilvane
