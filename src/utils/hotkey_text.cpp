/*
 * Reads hot-key settings and turns texts such as "Ctrl+Alt+P" into a modifier mask and a key code.
 * read_hotkey_config() only collects the texts; _parse_hotkey() splits one into tokens,
 * upper-cases them with upper_text() and looks the last one up in KEY_NAME_TO_VK. Upper-casing
 * walks the UTF-8 text by code point through decode() and encode(), using a locale facet for
 * letters outside ASCII. The facet and the key table are built once and shared between calls.
 */
#include "utils/hotkey_text.h"

#include <algorithm>
#include <cwctype>
#include <locale>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

std::vector<std::pair<std::string, uint32_t>> build_key_table() {
  std::vector<std::pair<std::string, uint32_t>> table{
      {"UP", 0x26},       {"DOWN", 0x28},  {"LEFT", 0x25}, {"RIGHT", 0x27},  {"SPACE", 0x20},
      {"TAB", 0x09},      {"ENTER", 0x0D}, {"ESC", 0x1B},  {"ESCAPE", 0x1B}, {"PAGEUP", 0x21},
      {"PAGEDOWN", 0x22}, {"HOME", 0x24},  {"END", 0x23},  {"PLUS", 0xBB},   {"MINUS", 0xBD},
  };
  // Windows gives the digits and upper-case letters virtual-key codes equal to their ASCII codes:
  // '0' is 0x30 and 'A' is 0x41 in both.
  for (char c = '0'; c <= '9'; ++c) table.emplace_back(std::string(1, c), uint32_t(c));
  for (char c = 'A'; c <= 'Z'; ++c) table.emplace_back(std::string(1, c), uint32_t(c));
  return table;
}

// Decodes one UTF-8 code point at `pos`; an invalid byte is returned as itself with length 1.
std::pair<char32_t, size_t> decode(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start one,
  // such as a stray continuation byte.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  // Also catches a sequence cut off by the end of the text, so the loop below reads nothing past
  // it.
  if (length <= 1 || pos + length > text.size()) return {lead, 1};
  // Keeps the payload bits of the lead byte. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
  // gives U+00E9.
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {lead, 1};
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  return {code, length};
}

// Reverses decode(). The limits are the first code points that need two, three and four bytes;
// U+00C9 falls in the second branch and becomes C3 89.
void encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

const std::ctype<wchar_t>* unicode_ctype() {
  static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
    try {
      // Static because the facet lives only as long as a locale that holds it; the returned
      // pointer would dangle otherwise. The constructor throws where the system lacks this locale.
      static const std::locale locale("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(locale);
    } catch (const std::exception&) {
      return nullptr;  // no Unicode locale: ASCII upper-casing only
    }
  }();
  return facet;
}

uint32_t modifier_bit(std::string_view token) {
  if (token == "CTRL" || token == "CONTROL") return MOD_CONTROL;
  if (token == "ALT") return MOD_ALT;
  if (token == "SHIFT") return MOD_SHIFT;
  if (token == "WIN" || token == "SUPER" || token == "META") return MOD_WIN;
  return 0;
}

}  // namespace

// Built during static initialisation, so a static initialiser in another source file must not
// parse hot-keys: the table may not exist yet.
const std::vector<std::pair<std::string, uint32_t>> KEY_NAME_TO_VK = build_key_table();

std::string upper_text(std::string_view text) {
  const auto* ctype = unicode_ctype();
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const auto [code, length] = decode(text, pos);
    if (code < 0x80) {
      out += (code >= 'a' && code <= 'z') ? char(code - 0x20) : char(code);
    } else if (length == 1 || ctype == nullptr) {
      out.append(text.substr(pos, length));  // an invalid byte, or no Unicode tables: unchanged
    } else {
      encode(char32_t(ctype->toupper(wchar_t(code))), out);
    }
    pos += length;
  }
  return out;
}

// A value that is not an object leaves the defaults: switched on, no bindings. The switch is read
// first, so it counts even when the bindings are missing or unusable.
HotkeyConfig read_hotkey_config(const Json& value) {
  HotkeyConfig config;
  if (!value.is_object()) return config;
  if (const auto enabled = value.find("enabled"); enabled != value.end()) {
    config.enabled = truth_value(*enabled);
  }
  const auto bindings = value.find("bindings");
  if (bindings == value.end() || !bindings->is_object()) return config;
  // The number 5 becomes "5" and later parses as the digit key; null becomes "null", which the
  // parser reports as "unknown_key: NULL".
  for (const auto& [action, text] : bindings->items())
    config.bindings.emplace_back(action, text_of(text));
  return config;
}

std::variant<ParsedHotkey, std::string> _parse_hotkey(std::string_view text) {
  if (text.empty()) return std::string("empty_hotkey");
  std::string normalised(text);
  // With '-' as a separator the minus key must be spelled MINUS: "Ctrl+-" leaves the single token
  // CTRL, which is then taken as the key and refused.
  std::replace(normalised.begin(), normalised.end(), '-', '+');
  std::vector<std::string> tokens;
  // Without a further separator, find() gives npos and min() cuts it to the size, so begin steps
  // past the size and the loop ends. Empty pieces are dropped: "Ctrl++P" equals "Ctrl+P".
  for (size_t begin = 0; begin <= normalised.size();) {
    const size_t end = std::min(normalised.find('+', begin), normalised.size());
    const std::string_view piece = trim(std::string_view(normalised).substr(begin, end - begin));
    if (!piece.empty()) tokens.push_back(upper_text(piece));
    begin = end + 1;
  }
  if (tokens.empty()) return std::string("empty_hotkey");

  ParsedHotkey parsed{.mods = MOD_NOREPEAT};
  for (size_t i = 0; i + 1 < tokens.size(); ++i) parsed.mods |= modifier_bit(tokens[i]);
  const std::string& key = tokens.back();
  const auto named = std::find_if(KEY_NAME_TO_VK.begin(), KEY_NAME_TO_VK.end(),
                                  [&](const auto& entry) { return entry.first == key; });
  if (named != KEY_NAME_TO_VK.end()) {
    parsed.vk = named->second;
    return parsed;
  }
  const auto [code, length] = decode(key, 0);
  // Accepts an unnamed key only if it is one code point long. "F5" decodes to F with length 1
  // against a size of 2, so it ends as "unknown_key: F5".
  if (length == key.size()) {
    parsed.vk = uint32_t(code);
    return parsed;
  }
  return "unknown_key: " + key;
}

}  // namespace brilvane
