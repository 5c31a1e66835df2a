#include "app/startup/runtime_log.h"

#include <fstream>
#include <iterator>

#include "app/startup/session_files.h"
#include "utils/private_append.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// The code points at which a line ends besides the line feed.
bool is_line_boundary(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// "runtime_" + stamp ("%Y%m%d_%H%M%S") + "_" + pid + ".log".
std::string runtime_log_file_name(std::string_view file_stamp, long pid) {
  return "runtime_" + std::string(file_stamp) + "_" + std::to_string(pid) + ".log";
}

// A log line as it is stored: carriage returns removed, trailing line feeds stripped.
std::string runtime_log_clean_text(std::string_view line) {
  std::string clean;
  clean.reserve(line.size());
  for (const char c : line) {
    if (c != '\r') clean.push_back(c);
  }
  while (clean.ends_with('\n')) clean.pop_back();
  return clean;
}

// The trimmed non-empty lines of a text from RuntimeLog::read_text, which has already made every
// carriage return a line feed.
std::vector<std::string> runtime_log_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::u32string current;
  const auto finish_line = [&] {
    const std::string line(unicode_trim(encode_utf8(current)));
    if (!line.empty()) lines.push_back(line);
    current.clear();
  };
  for (const char32_t c : decode_utf8(text)) {
    if (is_line_boundary(c)) finish_line();
    else current.push_back(c);
  }
  finish_line();
  return lines;
}

}  // namespace

RuntimeLog::RuntimeLog(IsoClock iso_time) : iso_time_(iso_time ? std::move(iso_time) : IsoClock(local_iso_time)) {}

void RuntimeLog::start(const std::filesystem::path& folder, std::string_view file_stamp, long pid) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / runtime_log_file_name(file_stamp, pid);
  const bool ok = !error && !append_private_file(file, "[" + iso_time_() + "] boot\n");
  std::lock_guard lock(lock_);
  if (ok) path_ = file;
  else path_.reset();
}

std::optional<std::filesystem::path> RuntimeLog::path() const {
  std::lock_guard lock(lock_);
  return path_;
}

void RuntimeLog::write_line(std::string_view line) {
  const std::string time = iso_time_();
  const std::string clean = runtime_log_clean_text(line);
  if (clean.empty()) return;
  std::lock_guard lock(lock_);
  if (!path_) return;
  append_private_file(*path_, "[" + time + "] " + clean + "\n");  // a failed line is lost, the log goes on
}

std::optional<std::string> RuntimeLog::read_text() const {
  std::string bytes;
  {
    std::lock_guard lock(lock_);
    if (!path_) return std::nullopt;
    std::ifstream in(*path_, std::ios::binary);
    if (!in) return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  }
  const std::string valid = drop_invalid_utf8(bytes);
  std::string text;
  text.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    if (valid[i] != '\r') {
      text.push_back(valid[i]);
      continue;
    }
    text.push_back('\n');
    if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
  }
  return text;
}

std::vector<std::string> RuntimeLog::lines(size_t max_lines) const {
  const std::optional<std::string> text = read_text();
  if (!text) return {};
  std::vector<std::string> all = runtime_log_text_lines(*text);
  if (all.size() > max_lines) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(max_lines));
  return all;
}

std::string RuntimeLog::excerpt(size_t max_chars) const {
  const std::optional<std::string> text = read_text();
  if (!text) return "";
  return std::string(utf8_tail(*text, max_chars));
}

}  // namespace brilvane
