/*
 * Reads a whole file into memory, drops a leading byte-order mark and applies the caller's choice
 * about invalid UTF-8. The path overloads open the file, hand the descriptor to read_utf8_from and
 * close it afterwards. Validity is judged after the last read, so a sequence split between two
 * buffers is still seen whole.
 */
#include "utils/text_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/owned_files.h"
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
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by sequence length to catch overlong forms: C0 AF decodes to 0x2F, below the 0x80 a
    // two-byte form must reach, so it is refused.
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> read_utf8_from(int fd, BadUtf8 bad) {
  try {
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // A signal that interrupts the read is no failure; the same read is tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
    if (bad == BadUtf8::keep || is_valid_utf8(text)) return text;
    if (bad == BadUtf8::replace) return replace_invalid_utf8(text);
    return std::nullopt;
  } catch (const std::exception&) {
    // Memory exhaustion: unreadable all the same.
    return std::nullopt;
  }
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, BadUtf8 bad) {
  return read_utf8_file(path, bad, RefusedSecondName::unread);
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, BadUtf8 bad, RefusedSecondName refused) {
  // Only a regular file: a folder reads as nothing and a pipe would block.
  const int fd = open_to_read(path, refused);
  if (fd < 0) return std::nullopt;
  // Standard exceptions become none inside this call, so the descriptor is still closed below.
  std::optional<std::string> text = read_utf8_from(fd, bad);
  ::close(fd);
  return text;
}

}  // namespace brilvane
