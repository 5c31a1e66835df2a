/*
 * Gathers log lines from two sides into one bounded list of debug lines. Entries made on the GUI
 * thread go in directly, while lines from other threads and captured stream output wait in the
 * queue until a drain moves them over. Both ways meet in add_debug_line, which also writes the
 * runtime log, and the observer is told afterwards.
 */
#include "ui/support/window_logs.h"

#include <QTime>

namespace brilvane {

// The clock is read from the member because the parameter has just been moved from. This relies on
// options_ being declared before runtime_log_.
WindowLogs::WindowLogs(Options options) : options_(std::move(options)), runtime_log_(options_.iso_time) {
  if (!options_.clock_text) options_.clock_text = [] { return QTime::currentTime().toString("HH:mm:ss"); };
}

// The streams are given back while the queue still exists, because the capture's callback appends
// to it through this object.
WindowLogs::~WindowLogs() { restore_stream_hooks(); }

std::optional<std::string> WindowLogs::init_runtime_log(bool enabled, const std::filesystem::path& folder,
                                                        std::string_view file_stamp, long pid) {
  if (!enabled) return std::nullopt;
  return runtime_log_.start(folder, file_stamp, pid);
}

QString WindowLogs::boot_line() const {
  const auto path = runtime_log_.path();
  return path ? "[boot] runtime log: " + QString::fromStdString(path->string()) : QString("[boot] runtime log disabled");
}

void WindowLogs::log(const QString& message) {
  const QString entry = "[" + options_.clock_text() + "] " + message;
  if (logs_.size() == WINDOW_LOG_ENTRIES) logs_.pop_back();
  logs_.push_front(entry);
  QStringList entries(logs_.begin(), logs_.end());
  marquee_source_ = entries.join(" | ");
  append_debug_line(entry);
}

void WindowLogs::append_debug_line(const QString& line) {
  if (add_debug_line(line) && observer_) observer_();
}

bool WindowLogs::add_debug_line(const QString& line) {
  if (line.isEmpty()) return false;
  // Written before the list is trimmed, so the file also keeps lines that later fall out of the
  // list.
  runtime_log_.write_line(line.toStdString());
  if (debug_lines_.size() == DEBUG_LINES_KEPT) debug_lines_.pop_front();
  debug_lines_.push_back(line);
  return true;
}

void WindowLogs::drain_stream_queue() {
  // The observer rebuilds the whole console text, so a burst of lines notifies it once.
  bool added = false;
  // The add stands left of the ||, so it runs for each line taken. With the flag first, lines
  // after the first success would leave the queue and be lost.
  while (std::optional<std::string> line = stream_queue_.take())
    added = add_debug_line(QString::fromStdString(*line)) || added;
  if (added && observer_) observer_();
}

void WindowLogs::enqueue_stream_line(std::string line) { stream_queue_.append(std::move(line)); }

void WindowLogs::install_stream_hooks() {
  if (!options_.capture_standard_streams) return;
  // The capture is kept after a restore, so a later install reuses the same object.
  if (!capture_) capture_ = std::make_unique<StandardStreamCapture>([this](const std::string& text) {
    enqueue_stream_line(text);
  });
  capture_->install();
}

void WindowLogs::restore_stream_hooks() {
  if (capture_) capture_->restore();
}

QStringList WindowLogs::debug_line_list() const { return QStringList(debug_lines_.begin(), debug_lines_.end()); }

std::vector<std::string> WindowLogs::debug_line_texts() const {
  std::vector<std::string> texts;
  texts.reserve(debug_lines_.size());
  for (const QString& line : debug_lines_) texts.push_back(line.toStdString());
  return texts;
}

}  // namespace brilvane
