#include "utils/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "utils/json_document_builder.h"
#include "utils/number_text.h"
#include "utils/text_file.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// The standard parser knows no NaN or Infinity. Outside strings those words are swapped for
// marker strings that cannot occur in the text, and the document builder turns the markers back
// into numbers. A value to be left out is swapped for the `drop` marker, which the builder leaves out.
JsonValueMarkers markers_absent_from(std::string_view text) {
  std::mt19937_64 random(std::random_device{}());
  for (;;) {
    const std::string stem = "nonfinite-" + std::to_string(random()) + "-";
    if (text.find(stem) == std::string_view::npos) return {stem + "nan", stem + "inf", stem + "-inf", stem + "drop"};
  }
}

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the number token at the start of `text` (0 where none starts).
size_t number_length(std::string_view text) {
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return 0;
  size_t length = 0;
  while (length < text.size() && is_number_char(text[length])) ++length;
  return length;
}

// Whether a number token's value lies beyond the range of a double. Only an exponent or more than
// 308 digits can take it there, so most tokens are judged without being read.
bool is_out_of_range(std::string_view number) {
  if (number.size() <= 308 && number.find_first_of("eE") == std::string_view::npos) return false;
  const std::optional<double> value = parse_real(number);
  return value && std::isinf(*value);
}

void append_quoted(std::string& out, const std::string& marker) {
  out += '"';
  out += marker;
  out += '"';
}

// Rewrites the bare words NaN, Infinity and -Infinity outside strings to their markers, or with
// `salvage` to the drop marker, like the numbers beyond a double's range. Returns whether any was
// found; `out` holds the rewritten text only then.
bool replace_special_values(std::string_view text, const JsonValueMarkers& markers, bool salvage, std::string& out) {
  struct Word { std::string_view spelling; const std::string* marker; };
  const Word words[] = {{"-Infinity", &markers.neg_inf}, {"Infinity", &markers.inf}, {"NaN", &markers.nan}};
  bool in_string = false;
  size_t copied = 0;  // text[0, copied) is in `out` already
  const auto replace = [&](size_t at, size_t length, const std::string& marker) {
    if (copied == 0) out.reserve(text.size() + 64);
    out.append(text.substr(copied, at - copied));
    append_quoted(out, marker);
    copied = at + length;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c == 'N' || c == 'I' || c == '-') {
      const auto word = std::find_if(std::begin(words), std::end(words),
                                     [&](const Word& w) { return text.substr(i).starts_with(w.spelling); });
      if (word != std::end(words)) {
        replace(i, word->spelling.size(), salvage ? markers.drop : *word->marker);
        i += word->spelling.size() - 1;
        continue;
      }
    }
    // Only where a number begins: the tail of a finite number (5e308 of 1.5e308) may overflow alone.
    if (salvage && (i == 0 || !is_number_char(text[i - 1]))) {
      const size_t length = number_length(text.substr(i));
      if (length > 0 && is_out_of_range(text.substr(i, length))) replace(i, length, markers.drop);
      if (length > 0) i += length - 1;
    }
  }
  if (copied == 0) return false;
  out.append(text.substr(copied));
  return true;
}

// The code unit that the four hexadecimal digits at the start of `text` spell.
std::optional<unsigned> hex_code_unit(std::string_view text) {
  unsigned value = 0;
  if (text.size() < 4) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 4, value, 16);
  if (error != std::errc() || end != text.data() + 4) return std::nullopt;
  return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The length of the escape that starts `text` (at its backslash) when JSON reads it: 2, 6 for
// \uXXXX, 12 for a surrogate pair; 0 when it is none (\U, \x, a surrogate half alone, a
// backslash before a control byte or at the end).
size_t escape_length(std::string_view text) {
  if (text.size() < 2) return 0;
  if (std::string_view("\"\\/bfnrt").find(text[1]) != std::string_view::npos) return 2;
  if (text[1] != 'u') return 0;
  const std::optional<unsigned> unit = hex_code_unit(text.substr(2));
  if (!unit || is_low_surrogate(*unit)) return 0;
  if (!is_high_surrogate(*unit)) return 6;
  const std::optional<unsigned> low = text.substr(6, 2) == "\\u" ? hex_code_unit(text.substr(8)) : std::nullopt;
  return low && is_low_surrogate(*low) ? 12 : 0;
}

// `text` up to its first NUL byte outside a string, where the parser ends a document (as a C
// string would); everything here ends it there too, or a repair after it would be counted that the
// document never held. With `salvage`, each byte that strict JSON refuses costs only itself, and
// the result is built in `mended` with `repaired` set:
// - a control byte inside a string (a NUL among them), which JSON allows only escaped, reads as
//   U+FFFD like any byte that is not UTF-8;
// - a backslash that starts no escape (a hand-typed "C:\Users") stands for itself;
// - a control byte between values reads as white space; so does a NUL, except after a whole value
//   at the top level, where it still ends the text (and what follows it is dropped).
std::string_view document_text(std::string_view text, bool salvage, std::string& mended, bool& repaired) {
  bool in_string = false;
  int depth = 0;             // arrays and objects open around the position
  bool value_begun = false;  // a byte other than white space was met outside strings
  size_t copied = 0;         // text[0, copied) is in `mended` already
  const auto mend = [&](size_t at, std::string_view with) {
    mended.append(text.substr(copied, at - copied));
    mended += with;
    copied = at + 1;
    repaired = true;
  };
  size_t end = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool control = static_cast<unsigned char>(c) < 0x20;
    if (in_string) {
      if (c == '\\') {
        const size_t length = salvage ? escape_length(text.substr(i)) : 2;
        if (length == 0) mend(i, "\\\\");
        else i += length - 1;
      } else if (c == '"') {
        in_string = false;
      } else if (salvage && control) {
        mend(i, "\xEF\xBF\xBD");
      }
      continue;
    }
    if (c == '\0' && (!salvage || (depth <= 0 && value_begun))) {
      end = i;
      if (salvage) repaired = true;
      break;
    }
    if (salvage && control && !is_json_space(c)) {
      mend(i, " ");
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    value_begun = value_begun || !is_json_space(c);
  }
  text = text.substr(0, end);
  if (copied == 0) return text;
  mended.append(text.substr(copied));
  return mended;
}

// The document `text` holds; `repaired` tells whether a bad byte or value was mended or left out
// on the way (only with `salvage`; without it such a document gives none).
std::optional<Json> read_document(std::string_view text, bool salvage, bool& repaired) {
  repaired = false;
  if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
  // Trimmed before and after: white space around the document is no repair, and a NUL may end it.
  std::string mended_text;
  text = trim(document_text(trim(text), salvage, mended_text, repaired));
  std::string valid_text;
  if (!is_valid_utf8(text)) {
    if (!salvage) return std::nullopt;
    valid_text = replace_invalid_utf8(text);
    text = valid_text;
    repaired = true;
  }
  if (text.empty()) return std::nullopt;

  const JsonValueMarkers markers = markers_absent_from(text);
  std::string rewritten;
  const bool has_special = replace_special_values(text, markers, salvage, rewritten);
  JsonDocumentBuilder builder(has_special ? &markers : nullptr, JSON_MAX_DEPTH, salvage);
  Json::sax_parse(has_special ? std::string_view(rewritten) : text, &builder);
  std::optional<Json> document = builder.document();
  if (document && builder.left_out_values()) repaired = true;
  return document;
}

// How containers are laid out: indented, one member per line after `newline` (empty newline:
// all on one line, members separated by ", ").
struct Layout {
  std::string_view newline;
  bool one_line = false;
};

void append_indent(std::string& out, const Layout& layout, int depth) {
  if (layout.one_line) return;
  out += layout.newline;
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void append_string(std::string& out, const std::string& text) {
  // nlohmann's escaping with ensure_ascii off is the required one: quotes, backslash and control
  // characters escaped, everything else as it is; invalid UTF-8 throws.
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
}

void append_value(std::string& out, const Json& value, const Layout& layout, int depth);

// An object's members or an array's elements, one per line one level deeper than `depth`, or all
// on one line.
void append_container(std::string& out, const Json& value, const Layout& layout, int depth) {
  const bool object = value.is_object();
  if (value.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  out += object ? '{' : '[';
  bool first = true;
  for (const auto& item : value.items()) {
    if (!first) out += layout.one_line ? ", " : ",";
    first = false;
    append_indent(out, layout, depth + 1);
    if (object) {
      append_string(out, item.key());
      out += ": ";
    }
    append_value(out, item.value(), layout, depth + 1);
  }
  append_indent(out, layout, depth);
  out += object ? '}' : ']';
}

void append_value(std::string& out, const Json& value, const Layout& layout, int depth) {
  switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: append_container(out, value, layout, depth); return;
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::number_float: out += real_text(value.get<double>()); return;
    default: out += value.dump(); return;  // null, booleans, integers
  }
}

}  // namespace

Json parse_json_capped(std::string_view text) {
  JsonDocumentBuilder builder(nullptr, JSON_MAX_DEPTH, false);
  Json::sax_parse(text, &builder);
  std::optional<Json> document = builder.document();
  if (!document) throw std::invalid_argument(builder.error());
  return std::move(*document);
}

std::optional<Json> parse_json_text(std::string_view text) {
  bool repaired = false;
  return read_document(text, false, repaired);
}

std::optional<SalvagedJson> parse_json_text_salvaging(std::string_view text) {
  bool repaired = false;
  std::optional<Json> document = read_document(text, true, repaired);
  if (!document) return std::nullopt;
  return SalvagedJson{std::move(*document), repaired};
}

Json without_non_finite(Json value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_number_float() && !std::isfinite(it->get<double>())) {
        it = value.erase(it);
      } else {
        *it = without_non_finite(std::move(*it));
        ++it;
      }
    }
  } else if (value.is_array()) {
    for (Json& element : value) {
      element = element.is_number_float() && !std::isfinite(element.get<double>()) ? Json() : without_non_finite(std::move(element));
    }
  }
  return value;
}

std::string real_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }

  // Positional form for decimal exponents -4..15, scientific with a signed two-digit exponent beyond.
  if (exponent >= -4 && exponent < 16) {
    std::string out = sign;
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto int_len = static_cast<size_t>(exponent + 1);
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    }
    return out;
  }
  std::string out = sign + digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp_text;
}

std::string dump_json_text(const Json& value, std::string_view newline) {
  std::string out;
  append_value(out, value, Layout{newline}, 0);
  return out;
}

std::string dump_json_line(const Json& value) {
  std::string out;
  append_value(out, value, Layout{"", true}, 0);
  return out;
}

}  // namespace brilvane
