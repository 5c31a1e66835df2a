#include "utils/chat_address.h"

#include <utility>
#include <vector>

#include "utils/json_convert.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Gives -1 for a character that is no hex digit, so form_decode tests both digits before it
// combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" as a blank and %XX escapes as bytes, read as UTF-8 with every invalid byte U+FFFD.
std::string form_decode(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // For "%4a" this is 4 * 16 + 10 = 74, the letter J. An escape cut short or with a wrong
      // digit fails the test above, and its '%' is kept as text.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Validity is judged on the finished bytes, since one character may be spread over several
  // escapes, such as %C3%A9.
  return replace_invalid_utf8(bytes);
}

std::string form_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, because a negative char would make the shift below index outside HEX; 0xC3 gives
    // the digits 12 and 3, written %C3.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '_' ||
        c == '.' || c == '-' || c == '~') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[byte >> 4]);
      out.push_back(HEX[byte & 0x0F]);
    }
  }
  return out;
}

void set_pair(FormPairs& pairs, std::string name, std::string value) {
  for (auto& pair : pairs) {
    if (pair.first == name) {
      pair.second = std::move(value);
      return;
    }
  }
  pairs.emplace_back(std::move(name), std::move(value));
}

FormPairs decode_query(std::string_view query) {
  FormPairs pairs;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    // Only the first '=' separates, so "a=b=c" is the name a with the value "b=c".
    set_pair(pairs, form_decode(piece.substr(0, eq)),
             eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1)));
  }
  return pairs;
}

// `before_query` with its scheme (when it has a valid one) in lower case.
std::string with_lower_scheme(std::string_view before_query) {
  const size_t colon = before_query.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string(before_query);
  // A scheme starts with a letter, and digits, '+', '-' or '.' may follow; with another character
  // before the colon, as in "/a:b", the text is returned unchanged.
  for (size_t i = 0; i < colon; ++i) {
    const char c = before_query[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return std::string(before_query);
  }
  return lower(before_query.substr(0, colon)) + std::string(before_query.substr(colon));
}

}  // namespace

bool is_web_address(std::string_view address) {
  const std::string lowered = lower(trim(address));
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (lowered.starts_with(scheme) && lowered.size() > scheme.size()) return true;
  }
  return false;
}

std::string chat_address_with_machine_id(std::string_view address, std::string_view machine_id) {
  const size_t hash = address.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : address.substr(hash + 1);
  // The fragment is cut off first, so that a '?' behind '#' is not taken for the start of the
  // query.
  const std::string_view before_fragment = address.substr(0, hash);
  const size_t question = before_fragment.find('?');
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : before_fragment.substr(question + 1);

  FormPairs pairs = decode_query(query);
  set_pair(pairs, "uid", std::string(machine_id));
  set_pair(pairs, "machine_id", std::string(machine_id));

  std::string out = with_lower_scheme(before_fragment.substr(0, question));
  out += '?';
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    out += form_encode(pairs[i].first) + "=" + form_encode(pairs[i].second);
  }
  if (!fragment.empty()) out.append("#").append(fragment);
  return out;
}

}  // namespace brilvane
