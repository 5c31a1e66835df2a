#include "utils/text_file.h"

#include <fstream>
#include <iterator>

#include "utils/unicode_text.h"

namespace brilvane {

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, BadUtf8 bad) {
  try {
    // Only a regular file: a folder reads as nothing and a pipe would block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
    if (bad == BadUtf8::keep || is_valid_utf8(text)) return text;
    if (bad == BadUtf8::replace) return replace_invalid_utf8(text);
    return std::nullopt;
  } catch (const std::exception&) {
    // A folder in place of the file, or memory exhaustion: unreadable all the same.
    return std::nullopt;
  }
}

}  // namespace brilvane
