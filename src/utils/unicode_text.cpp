/*
 * Decodes, encodes, trims, lowers, filters and cuts UTF-8 text by code point. Decoding moves a
 * byte position through decode_at, which reports length 0 at an invalid byte; the calling loop
 * then decides whether to drop, replace, keep or stop at that byte. utf8_head and utf8_tail count
 * lead bytes instead of decoding, and like unicode_trim they return views into the caller's text,
 * which must outlive them. Case and letter classes outside ASCII come from a C library locale that
 * is opened once and shared.
 */
#include "utils/unicode_text.h"

#include <locale.h>

#include <cwctype>
#include <optional>

#include "utils/text_file.h"

namespace brilvane {
namespace {

struct Decoded {
  char32_t code_point = 0;
  size_t length = 0;  // 0: not a valid UTF-8 sequence at this position
};

// Decodes the sequence at `pos`; rejects overlong forms, surrogates and values beyond U+10FFFF.
Decoded decode_at(std::string_view text, size_t pos) {
  // Does no bounds check: `pos` must lie inside the text, and later bytes are read after the
  // length check below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return {lead, 1};
  // The high bits of the lead give the length and its low bits start the value. E2 82 AC: length
  // 3, 0x2, then 0x82, then 0x20AC.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid, and reading on would leave the view.
  if (pos + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // ED A0 80 decodes to 0xD800 and is refused as a surrogate; E0 80 80 decodes to 0, below the
  // 0x800 a three-byte form must reach.
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

// Checks no range itself: callers pass decoded values or filter them first. 0xE9 takes the
// two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// The C library's Unicode case table, independent of the process locale; none when the system
// has no UTF-8 locale (then only ASCII letters are lowered).
std::optional<locale_t> utf8_locale() {
  // A static initialiser runs once even when threads race here, and its outcome, found or not, is
  // kept. The handle stays open for the life of the process, so callers must not free it.
  static const std::optional<locale_t> locale = []() -> std::optional<locale_t> {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t handle = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return handle;
    }
    return std::nullopt;
  }();
  return locale;
}

char32_t lower_code_point(char32_t value) {
  // ASCII is settled by hand, so it works without a locale and skips the lookup.
  if (value < 0x80) return (value >= 'A' && value <= 'Z') ? value + ('a' - 'A') : value;
  const auto locale = utf8_locale();
  if (!locale) return value;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(value), *locale));
}

bool is_letter_or_digit(char32_t value) {
  // Tested before the locale, so these ideographs count as letters even where no UTF-8 locale
  // exists.
  if (value >= 0x4E00 && value <= 0x9FFF) return true;
  if (value < 0x80) {
    return (value >= '0' && value <= '9') || (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z');
  }
  const auto locale = utf8_locale();
  return locale && iswalnum_l(static_cast<wint_t>(value), *locale) != 0;
}

// The zero of every run of ten decimal digits (Unicode 14, category Nd).
constexpr char32_t DECIMAL_ZEROS[] = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,
    0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,
    0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,
    0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0,
    0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60,
    0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

// True for the first byte of a code point, false for a continuation byte.
bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_at(text, pos);
    if (decoded.length == 0) {
      ++pos;
      continue;
    }
    out.push_back(decoded.code_point);
    pos += decoded.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t value : code_points) {
    // Skipping these keeps the output well-formed.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) continue;
    append_utf8(out, value);
  }
  return out;
}

namespace {

// `text` with each invalid byte replaced by `replacement`.
std::string with_invalid_utf8_as(std::string_view text, std::string_view replacement) {
  // Both decoders in use here accept the same sequences, so valid text is copied at once without
  // the walk.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_at(text, pos);
    if (decoded.length == 0) {
      out.append(replacement);
      // Advancing one byte, not the announced length, keeps a good character that follows a broken
      // sequence: E2 82 'A' gives two replacements and then 'A'.
      ++pos;
      continue;
    }
    out.append(text.substr(pos, decoded.length));
    pos += decoded.length;
  }
  return out;
}

}  // namespace

std::string drop_invalid_utf8(std::string_view text) { return with_invalid_utf8_as(text, ""); }

std::string replace_invalid_utf8(std::string_view text) { return with_invalid_utf8_as(text, "\xEF\xBF\xBD"); }

std::string_view utf8_head(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (!is_lead_byte(text[pos])) continue;
    // Cutting at the next lead byte keeps the continuation bytes of the last counted character.
    // "aéb" with count 2 stops at byte 3 and gives "aé".
    if (seen == count) return text.substr(0, pos);
    ++seen;
  }
  return text;
}

std::string_view utf8_tail(std::string_view text, size_t count) {
  // The loop raises `seen` before comparing, so a count of 0 would never match and the whole text
  // would come back.
  if (count == 0) return text.substr(text.size());
  size_t seen = 0;
  for (size_t pos = text.size(); pos > 0; --pos) {
    if (!is_lead_byte(text[pos - 1])) continue;
    // Going backwards, a character is counted on reaching its lead byte: "aéb" with count 2 starts
    // the view at byte 1, giving "éb".
    if (++seen == count) return text.substr(pos - 1);
  }
  return text;
}

int decimal_digit_value(char32_t code_point) {
  for (const char32_t zero : DECIMAL_ZEROS) {
    // Each entry covers ten code points: U+0665 lies in the run from 0x660 and gives 5.
    if (code_point >= zero && code_point < zero + 10) return static_cast<int>(code_point - zero);
  }
  return -1;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view unicode_trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Decoded decoded = decode_at(text, begin);
    if (decoded.length == 0 || !is_unicode_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  // Scan forward so multi-byte blanks at the end are recognised whole.
  size_t end = begin;
  size_t pos = begin;
  while (pos < text.size()) {
    const Decoded decoded = decode_at(text, pos);
    const size_t length = decoded.length == 0 ? 1 : decoded.length;
    pos += length;
    // `end` moves only past a character that is no blank, so inner blanks stay and trailing ones
    // fall away: "a b " ends at 3. An invalid byte counts as no blank. Text of blanks alone leaves
    // `end` at `begin`, an empty view.
    if (decoded.length == 0 || !is_unicode_space(decoded.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_at(text, pos);
    if (decoded.length == 0) {
      // Invalid bytes are copied as they stand, so lowering loses nothing.
      out += text[pos++];
      continue;
    }
    append_utf8(out, lower_code_point(decoded.code_point));
    pos += decoded.length;
  }
  return out;
}

std::string letters_and_digits(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_at(text, pos);
    if (decoded.length == 0) {
      ++pos;
      continue;
    }
    // Case is left alone: "Fan #2 (A)" becomes "Fan2A", so a match that ignores case must lower
    // the text as well.
    if (is_letter_or_digit(decoded.code_point)) append_utf8(out, decoded.code_point);
    pos += decoded.length;
  }
  return out;
}

}  // namespace brilvane
