#pragma once
// The runtime log: one file per windowed run, runtime_logs/runtime_<start stamp>_<pid>.log in the
// per-user config folder, holding every debug line behind its local time, so that a problem can be
// followed after the fact. The file is readable by the user alone (created with mode 0600). Each
// line is one open, append and close, so a crash loses nothing that was logged. The folder stays
// bounded: a file past RUNTIME_LOG_MAX_BYTES moves aside to "<name>.1" (replacing the one moved
// before) and starts again, and each start deletes the files of all but the last
// RUNTIME_LOG_KEEP_RUNS runs, its own included.
//
// Threads: `start` and `write_line` on the GUI thread (the one writer); the readers `lines` and
// `excerpt` on any thread. One lock orders every append and every read, so a reader never sees
// half a line. Nothing here throws to its caller: a failure loses the line or gives an empty read
// (or, at the start, is told in the line `start` returns).
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brilvane {

class OpenFolder;

inline constexpr size_t RUNTIME_LOG_STATS_LINES = 400;
inline constexpr size_t RUNTIME_LOG_EXCERPT_CHARS = 20000;
inline constexpr size_t RUNTIME_LOG_MAX_BYTES = 8u << 20;
inline constexpr size_t RUNTIME_LOG_KEEP_RUNS = 10;
inline constexpr std::string_view RUNTIME_LOG_ROTATED_SUFFIX = ".1";
// What `lines` reads from the end of the log: far more than RUNTIME_LOG_STATS_LINES lines of any
// real log, and a bound on the read however large the file is.
inline constexpr size_t RUNTIME_LOG_LINES_TAIL_BYTES = 256u << 10;

class RuntimeLog {
 public:
  // Local time now, "YYYY-MM-DDTHH:MM:SS"; tests pass a fixed clock.
  using IsoClock = std::function<std::string()>;
  explicit RuntimeLog(IsoClock iso_time = {}, size_t max_bytes = RUNTIME_LOG_MAX_BYTES);
  ~RuntimeLog();
  RuntimeLog(const RuntimeLog&) = delete;
  RuntimeLog& operator=(const RuntimeLog&) = delete;

  // Creates `folder` (with its parents; under root they are their folder's owner's), deletes the
  // logs of all but the newest RUNTIME_LOG_KEEP_RUNS - 1 earlier runs, and creates this run's file
  // with the first line "[<time>] boot". The folder is reached once, links on the way followed as
  // platform/owned_files.h rules, and held open for the run: every later append, move aside and
  // read happens in it, never through a link put at the file's name. On any failure the log stays off for the run, and the line that tells why is
  // returned for the caller to tell (a folder left to root by a run under sudo stops every later
  // run's log, which nobody would notice otherwise).
  std::optional<std::string> start(const std::filesystem::path& folder, std::string_view file_stamp, long pid);

  // None while the log is off (never started, or the start failed).
  std::optional<std::filesystem::path> path() const;

  // Appends "[<time>] " + the line with every carriage return removed and trailing line feeds
  // stripped (inner line feeds stay and continue on the next physical lines without a stamp); a
  // line that cleans to nothing is not written. A failed write loses that line only; the next one
  // tries again (and recreates a deleted file). A line that would take the file past the size
  // bound first moves the file to "<name>.1".
  void write_line(std::string_view line);

  // The last `max_lines` non-empty lines of the file, oldest first: line breaks of every kind (CR
  // LF, CR, LF, VT, FF, the separators 0x1C-0x1E, NEL, U+2028, U+2029) split, each line trimmed of
  // white space, empty lines dropped; empty when the log is off, the file is gone or cannot be
  // read. Invalid UTF-8 is dropped. Lines older than the last RUNTIME_LOG_LINES_TAIL_BYTES of the
  // log (the moved-aside part counted) are not read.
  std::vector<std::string> lines(size_t max_lines = RUNTIME_LOG_STATS_LINES) const;

  // The last `max_chars` characters (code points) of the file's text, line breaks read as single
  // line feeds; "" when the log is off or the file cannot be read.
  std::string excerpt(size_t max_chars = RUNTIME_LOG_EXCERPT_CHARS) const;

 private:
  // The last `max_bytes` of the log (the moved-aside part before the current file) with invalid
  // UTF-8 dropped and every line break made a line feed; none when it cannot be read. `whole` tells
  // whether that is all of the log. Takes the lock.
  std::optional<std::string> read_tail(size_t max_bytes, bool& whole) const;

  IsoClock iso_time_;
  size_t max_bytes_;
  size_t file_bytes_ = 0;  // what this run has appended to the current file
  mutable std::mutex lock_;
  std::optional<std::filesystem::path> path_;  // while on: the folder held open and the file's name in it
  std::unique_ptr<OpenFolder> folder_;
  std::string name_;
};

}  // namespace brilvane
