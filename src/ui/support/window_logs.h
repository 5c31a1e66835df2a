#pragma once
// The window's logs: the window log (short user-facing entries stamped with the clock time,
// newest first, the ten newest feeding the status bar's marquee), the debug lines (every line the
// application logs, oldest first, the last 300 kept, each also written to the runtime log file),
// the stream queue through which other threads hand lines over, and the capture of the standard
// output and error streams into that queue.
//
// Threads: `enqueue_stream_line` from any thread (the controller's trace callback, worker threads,
// the stream capture); everything else on the GUI thread, which drains the queue on the status
// bar's tick. A worker that wants a line in the debug lines enqueues it, never appends it.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/startup/runtime_log.h"
#include "utils/line_queue.h"
#include "utils/stream_capture.h"

namespace brilvane {

inline constexpr size_t WINDOW_LOG_ENTRIES = 10;
inline constexpr size_t DEBUG_LINES_KEPT = 300;
inline constexpr size_t STREAM_QUEUE_LINES = 200;

struct WindowLogsOptions {
  // The clock of the window log's entries, "HH:mm:ss"; empty: the local time now.
  std::function<QString()> clock_text;
  // The runtime log's clock (tests pass a fixed one); empty: the local time now.
  RuntimeLog::IsoClock iso_time;
  // Off in tests that must not capture the standard streams.
  bool capture_standard_streams = true;
};

class WindowLogs {
 public:
  using Options = WindowLogsOptions;

  explicit WindowLogs(Options options = {});
  ~WindowLogs();
  WindowLogs(const WindowLogs&) = delete;
  WindowLogs& operator=(const WindowLogs&) = delete;

  // Starts this run's runtime log file in `folder` when `enabled`; on any failure it stays off and
  // the line that tells why is returned (see RuntimeLog::start).
  std::optional<std::string> init_runtime_log(bool enabled, const std::filesystem::path& folder,
                                              std::string_view file_stamp, long pid);
  // "[boot] runtime log: <path>" or "[boot] runtime log disabled".
  QString boot_line() const;

  // "[HH:mm:ss] " + message at the front of the window log (the oldest of a full log falls off),
  // the marquee text rebuilt, and the same entry appended as a debug line.
  void log(const QString& message);
  // An empty line is dropped; otherwise it goes to the runtime log and the debug lines (the oldest
  // of 300 falls off), then to the debug-lines observer.
  void append_debug_line(const QString& line);
  // Moves every queued line, oldest first, into the debug lines (also those queued meanwhile),
  // then calls the debug-lines observer once if any line was added.
  void drain_stream_queue();
  // Any thread: queues the line unchanged (the oldest of 200 queued lines is dropped).
  void enqueue_stream_line(std::string line);

  // Installs the standard-stream capture once (when the options allow it); `restore` gives the
  // streams back. Captured texts go into the stream queue.
  void install_stream_hooks();
  void restore_stream_hooks();
  bool stream_hooks_installed() const { return capture_ && capture_->installed(); }

  // Called after every appended debug line and once after a drain that added lines (the debug
  // console refreshes its text).
  void set_debug_lines_observer(std::function<void()> observer) { observer_ = std::move(observer); }

  const std::deque<QString>& logs() const { return logs_; }
  const QString& marquee_source() const { return marquee_source_; }
  const std::deque<QString>& debug_lines() const { return debug_lines_; }
  QStringList debug_line_list() const;
  // The debug lines as UTF-8 texts, oldest first.
  std::vector<std::string> debug_line_texts() const;
  RuntimeLog& runtime_log() { return runtime_log_; }
  const RuntimeLog& runtime_log() const { return runtime_log_; }
  size_t queued_lines() const { return stream_queue_.size(); }

 private:
  // The runtime log and the debug lines without the observer; false for an empty line.
  bool add_debug_line(const QString& line);

  Options options_;
  std::deque<QString> logs_;
  QString marquee_source_;
  std::deque<QString> debug_lines_;
  LineQueue stream_queue_{STREAM_QUEUE_LINES};
  RuntimeLog runtime_log_;
  std::unique_ptr<StandardStreamCapture> capture_;
  std::function<void()> observer_;
};

}  // namespace brilvane
