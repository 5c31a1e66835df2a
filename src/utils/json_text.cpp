#include "utils/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <limits>
#include <random>
#include <stdexcept>

#include "utils/number_text.h"
#include "utils/text_file.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// The standard parser knows no NaN or Infinity. Outside strings those words are swapped for
// marker strings that cannot occur in the text, and the parse callback turns the markers back into
// numbers. A number to be left out is swapped for the `drop` marker, which the callback discards.
struct Markers {
  std::string nan;
  std::string inf;
  std::string neg_inf;
  std::string drop;
};

Markers markers_absent_from(std::string_view text) {
  std::mt19937_64 random(std::random_device{}());
  for (;;) {
    const std::string stem = "nonfinite-" + std::to_string(random()) + "-";
    if (text.find(stem) == std::string_view::npos) return {stem + "nan", stem + "inf", stem + "-inf", stem + "drop"};
  }
}

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The length of the number token at the start of `text` when it is one whose value is beyond the
// range of a double; 0 otherwise (including for a token that is not a number at all).
size_t out_of_range_number_length(std::string_view text) {
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return 0;
  size_t length = 0;
  while (length < text.size() && is_number_char(text[length])) ++length;
  const std::optional<double> value = parse_real(text.substr(0, length));
  return value && std::isinf(*value) ? length : 0;
}

// The length of the array or object that starts `text`, through its closing bracket (all of
// `text` when it never closes: the document is broken then anyway).
size_t container_length(std::string_view text) {
  size_t open = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++open;
    } else if ((c == ']' || c == '}') && --open == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// What a bad value becomes where it stands: in an array, null, so the elements after it keep their
// places; elsewhere the drop marker, which leaves its member out.
void append_bad_value(std::string& out, const std::vector<char>& open_containers, const Markers& markers) {
  if (!open_containers.empty() && open_containers.back() == '[') {
    out += "null";
  } else {
    out += '"';
    out += markers.drop;
    out += '"';
  }
}

// Rewrites bare NaN / Infinity / -Infinity words outside strings: to their markers, or with
// `salvage` as bad values, like the numbers beyond a double's range and the arrays and objects
// nested deeper than JSON_MAX_DEPTH; returns whether any was found.
bool replace_special_values(std::string_view text, const Markers& markers, bool salvage, std::string& out) {
  struct Word { std::string_view spelling; const std::string* marker; };
  const Word words[] = {{"-Infinity", &markers.neg_inf}, {"Infinity", &markers.inf}, {"NaN", &markers.nan}};
  bool found = false;
  bool in_string = false;
  std::vector<char> open_containers;  // '[' and '{' around the current position
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[i + 1]);
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      out.push_back(c);
      ++i;
      continue;
    }
    if ((c == '[' || c == '{') && salvage && open_containers.size() >= JSON_MAX_DEPTH) {
      // Too deep to keep: the value goes whole, the document around it stays.
      append_bad_value(out, open_containers, markers);
      i += container_length(text.substr(i));
      found = true;
      continue;
    }
    if (c == '[' || c == '{') open_containers.push_back(c);
    if ((c == ']' || c == '}') && !open_containers.empty()) open_containers.pop_back();
    size_t replaced = 0;
    for (const Word& word : words) {
      if (text.substr(i).starts_with(word.spelling)) {
        if (salvage) {
          append_bad_value(out, open_containers, markers);
        } else {
          out += '"';
          out += *word.marker;
          out += '"';
        }
        replaced = word.spelling.size();
        break;
      }
    }
    // Only where a number begins: the tail of a finite number (5e308 of 1.5e308) may overflow alone.
    if (!replaced && salvage && (i == 0 || !is_number_char(text[i - 1]))) {
      replaced = out_of_range_number_length(text.substr(i));
      if (replaced > 0) append_bad_value(out, open_containers, markers);
    }
    if (replaced > 0) {
      found = true;
      i += replaced;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return found;
}

// The parser leaves a dropped member's key behind with a "discarded" value; take such members out
// (nesting is capped, so the recursion is shallow).
void remove_discarded_members(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_discarded()) {
        it = value.erase(it);
      } else {
        remove_discarded_members(*it);
        ++it;
      }
    }
  } else if (value.is_array()) {
    for (Json& element : value) remove_discarded_members(element);
  }
}

// `text` up to its first NUL byte outside a string, where the parser ends a document (as a C
// string would); everything here ends it there too, or a repair after it would be counted that the
// document never held. With `salvage`, a control byte inside a string (a NUL among them), which
// JSON allows only escaped, reads as U+FFFD like any byte that is not UTF-8: the result is then
// built in `mended` and `repaired` is set.
std::string_view document_text(std::string_view text, bool salvage, std::string& mended, bool& repaired) {
  bool in_string = false;
  size_t copied = 0;  // text[0, copied) is in `mended` already
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '\0') {
        text = text.substr(0, i);
        break;
      }
      in_string = c == '"';
    } else if (c == '\\') {
      ++i;
    } else if (c == '"') {
      in_string = false;
    } else if (salvage && static_cast<unsigned char>(c) < 0x20) {
      mended.append(text.substr(copied, i - copied));
      mended += "\xEF\xBF\xBD";
      copied = i + 1;
      repaired = true;
    }
  }
  if (copied == 0) return text;
  mended.append(text.substr(copied));
  return mended;
}

// The document `text` holds; `repaired` tells whether a bad byte or value was mended or left out
// on the way (only with `salvage`; without it such a document gives none).
std::optional<Json> parse_special_values(std::string_view text, bool salvage, bool& repaired) {
  repaired = false;
  if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
  std::string mended_text;
  text = trim(document_text(text, salvage, mended_text, repaired));
  std::string valid_text;
  if (!is_valid_utf8(text)) {
    if (!salvage) return std::nullopt;
    valid_text = replace_invalid_utf8(text);
    text = valid_text;
    repaired = true;
  }
  if (text.empty()) return std::nullopt;

  const Markers markers = markers_absent_from(text);
  std::string rewritten;
  const bool has_special = replace_special_values(text, markers, salvage, rewritten);
  Json::parser_callback_t restore = nullptr;
  if (has_special) {
    restore = [&markers](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::value && parsed.is_string()) {
        const auto& s = parsed.get_ref<const std::string&>();
        if (s == markers.drop) return false;
        if (s == markers.nan) parsed = std::numeric_limits<double>::quiet_NaN();
        else if (s == markers.inf) parsed = std::numeric_limits<double>::infinity();
        else if (s == markers.neg_inf) parsed = -std::numeric_limits<double>::infinity();
      }
      return true;
    };
  }
  try {
    Json parsed = parse_json_capped(rewritten, restore);
    // A document that was one dropped value comes back as null.
    if (parsed.is_discarded() || (parsed.is_null() && text != "null")) return std::nullopt;
    if (salvage && has_special) {
      remove_discarded_members(parsed);
      repaired = true;
    }
    return parsed;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Thrown from the parser callback to abandon a document at the first level past the cap.
struct NestingTooDeep {};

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

Json parse_json_capped(std::string_view text, const Json::parser_callback_t& callback) {
  // The callback sees each container open with the number of containers around it.
  const Json::parser_callback_t capped = [&callback](int depth, Json::parse_event_t event, Json& parsed) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= JSON_MAX_DEPTH) throw NestingTooDeep{};
    return callback ? callback(depth, event, parsed) : true;
  };
  try {
    return Json::parse(text, capped);
  } catch (const NestingTooDeep&) {
    throw std::invalid_argument("JSON nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
  } catch (const Json::exception& e) {
    throw std::invalid_argument(e.what());
  }
}

std::optional<Json> parse_json_text(std::string_view text) {
  bool repaired = false;
  return parse_special_values(text, false, repaired);
}

std::optional<SalvagedJson> parse_json_text_salvaging(std::string_view text) {
  bool repaired = false;
  std::optional<Json> document = parse_special_values(text, true, repaired);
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
