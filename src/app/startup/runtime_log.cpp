#include "app/startup/runtime_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "app/startup/session_files.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

constexpr mode_t RUNTIME_LOG_MODE = 0600;

// Appends `bytes` to `path`, creating it readable by the user alone; false on any failure.
bool append_private(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, RUNTIME_LOG_MODE);
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ::close(fd) == 0 && ok;
}

// The code points at which a line ends besides the line feed.
bool is_line_boundary(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

}  // namespace

std::string runtime_log_file_name(std::string_view file_stamp, long pid) {
  return "runtime_" + std::string(file_stamp) + "_" + std::to_string(pid) + ".log";
}

std::string runtime_log_clean_text(std::string_view line) {
  std::string clean;
  clean.reserve(line.size());
  for (const char c : line) {
    if (c != '\r') clean.push_back(c);
  }
  while (clean.ends_with('\n')) clean.pop_back();
  return clean;
}

std::vector<std::string> runtime_log_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::u32string current;
  const auto finish_line = [&] {
    const std::string line(unicode_trim(encode_utf8(current)));
    if (!line.empty()) lines.push_back(line);
    current.clear();
  };
  const std::u32string code_points = decode_utf8(text);
  for (size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    if (c == U'\r') {
      if (i + 1 < code_points.size() && code_points[i + 1] == U'\n') ++i;
      finish_line();
    } else if (is_line_boundary(c)) {
      finish_line();
    } else {
      current.push_back(c);
    }
  }
  finish_line();
  return lines;
}

RuntimeLog::RuntimeLog(IsoClock iso_time) : iso_time_(iso_time ? std::move(iso_time) : IsoClock(local_iso_time)) {}

void RuntimeLog::start(const std::filesystem::path& folder, std::string_view file_stamp, long pid) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / runtime_log_file_name(file_stamp, pid);
  const bool ok = !error && append_private(file, "[" + iso_time_() + "] boot\n");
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
  append_private(*path_, "[" + time + "] " + clean + "\n");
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
