#include "app/startup/runtime_log.h"

#include "app/startup/session_files.h"
#include "platform/owned_files.h"
#include "utils/private_append.h"
#include "utils/run_files.h"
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

// A runtime log and its moved-aside part belong to the run named before ".log".
std::optional<std::string> runtime_log_run(const std::string& name) {
  if (!name.starts_with("runtime_")) return std::nullopt;
  for (const std::string& suffix : {std::string(".log"), ".log" + std::string(RUNTIME_LOG_ROTATED_SUFFIX)})
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  return std::nullopt;
}

std::string rotated_name(const std::string& name) { return name + std::string(RUNTIME_LOG_ROTATED_SUFFIX); }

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

RuntimeLog::RuntimeLog(IsoClock iso_time, size_t max_bytes)
    : iso_time_(iso_time ? std::move(iso_time) : IsoClock(local_iso_time)), max_bytes_(max_bytes) {}

RuntimeLog::~RuntimeLog() = default;

std::optional<std::string> RuntimeLog::start(const std::filesystem::path& folder, std::string_view file_stamp,
                                             long pid) {
  std::error_code error;
  create_owned_directories(folder, error);
  // Pruned and written only in the folder as it was reached here, held open for the run.
  auto opened = std::make_unique<OpenFolder>(folder);
  if (!error && !opened->is_open()) error = std::error_code(opened->error(), std::generic_category());
  if (!error) remove_older_run_files(*opened, runtime_log_run, RUNTIME_LOG_KEEP_RUNS - 1);
  const std::string name = runtime_log_file_name(file_stamp, pid);
  const std::string boot = '[' + iso_time_() + "] boot\n";
  if (!error) {
    if (const std::optional<AppendFailure> failure = append_private_file(*opened, name, boot)) {
      error = std::error_code(failure->error, std::generic_category());
    }
  }
  {
    std::lock_guard lock(lock_);
    if (!error) {
      path_ = opened->path() / name;
      name_ = name;
      folder_ = std::move(opened);
    } else {
      path_.reset();
      folder_.reset();
    }
    file_bytes_ = error ? 0 : boot.size();
  }
  if (!error) return std::nullopt;
  return "[runtime log] cannot write in " + folder.string() + " (" + error.message() + "): this run keeps no runtime log";
}

std::optional<std::filesystem::path> RuntimeLog::path() const {
  std::lock_guard lock(lock_);
  return path_;
}

void RuntimeLog::write_line(std::string_view line) {
  const std::string time = iso_time_();
  const std::string clean = runtime_log_clean_text(line);
  if (clean.empty()) return;
  const std::string entry = "[" + time + "] " + clean + "\n";
  std::lock_guard lock(lock_);
  if (!path_) return;
  if (file_bytes_ > 0 && file_bytes_ + entry.size() > max_bytes_) {
    if (!folder_->rename(name_, rotated_name(name_))) folder_->remove(name_);  // bounded all the same
    file_bytes_ = 0;
  }
  // A failed line is lost, the log goes on.
  if (!append_private_file(*folder_, name_, entry)) file_bytes_ += entry.size();
}

std::optional<std::string> RuntimeLog::read_tail(size_t max_bytes, bool& whole) const {
  std::string bytes;
  {
    std::lock_guard lock(lock_);
    if (!path_) return std::nullopt;
    // Read in the folder held open, never through a link put at a name: what is read goes into
    // the feedback a user sends.
    std::optional<std::string> current = read_file_tail(*folder_, name_, max_bytes);
    if (!current) return std::nullopt;
    bytes = std::move(*current);
    whole = bytes.size() < max_bytes;
    if (whole) {
      const std::optional<std::string> earlier =
          read_file_tail(*folder_, rotated_name(name_), max_bytes - bytes.size());
      if (earlier) {
        whole = earlier->size() < max_bytes - bytes.size();
        bytes.insert(0, *earlier);
      }
    }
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
  bool whole = false;
  const std::optional<std::string> text = read_tail(RUNTIME_LOG_LINES_TAIL_BYTES, whole);
  if (!text) return {};
  std::string_view from = *text;
  if (!whole) {
    // A tail that starts inside a line leaves that line out rather than half of it.
    const size_t first_break = from.find('\n');
    from = first_break == std::string_view::npos ? std::string_view() : from.substr(first_break + 1);
  }
  std::vector<std::string> all = runtime_log_text_lines(from);
  if (all.size() > max_lines) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(max_lines));
  return all;
}

std::string RuntimeLog::excerpt(size_t max_chars) const {
  bool whole = false;
  // A code point takes at most four bytes.
  const std::optional<std::string> text = read_tail(4 * max_chars, whole);
  if (!text) return "";
  return std::string(utf8_tail(*text, max_chars));
}

}  // namespace brilvane
