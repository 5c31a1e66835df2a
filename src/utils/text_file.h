#pragma once
// Reading small UTF-8 text files (settings, tokens, variant files) the way users and installers
// leave them: an optional UTF-8 byte-order mark is dropped, anything that is not valid UTF-8 is
// refused rather than passed on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

enum class RefusedSecondName;  // platform/owned_files.h

// UTF-8 byte-order mark, as bytes.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// What reading does with bytes that are not valid UTF-8: refuse the file, replace each bad byte by
// U+FFFD, or keep them for a reader that repairs (and notes) them itself.
enum class BadUtf8 { refuse, replace, keep };

// The file's content without a leading byte-order mark; none when the file cannot be opened or
// read. Content that is not valid UTF-8 gives none, or is passed on as `bad` says. The file is
// opened as platform/owned_files' open_to_read opens it: under root, a link to what its owner does
// not own is refused (told once) and reads as none. Never throws.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, BadUtf8 bad = BadUtf8::refuse);
// The same, a second name that a run as root refuses told as `refused` says: for a file the run
// saves too.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, BadUtf8 bad, RefusedSecondName refused);
// The same for the file open as `fd` (read from where it stands, left open).
std::optional<std::string> read_utf8_from(int fd, BadUtf8 bad = BadUtf8::refuse);

}  // namespace brilvane
