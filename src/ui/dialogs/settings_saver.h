#pragma once
// Saving the window's settings document off the GUI thread and without letting a failure stop the
// window. Each save hands a copy of the document to a writer thread of the saver's own, so the
// file's flush and rename never hold up the event loop. Documents are written in the order they
// were handed over; one handed over while another is being written replaces any that still waits
// (every save writes the whole document, so the newest one says all). A failure (the folder or
// file cannot be written) is written to the debug console and shown to the user once, on the GUI
// thread; further failures are only logged until a save succeeds, so a burst of saves (every
// slider commit saves) never stacks warning boxes. The next save writes the whole document again.
// Construct, save, flush and destroy on the GUI thread; nothing is lost at the end: flush() and
// the destructor wait until the last document handed over is written.
#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "utils/json_convert.h"

class QWidget;

namespace brilvane {

class SettingsManager;

class SettingsSaver {
 public:
  using LogLine = std::function<void(const QString& line)>;     // a line for the debug console
  using ShowFailure = std::function<void(const QString& text)>;  // tells the user

  SettingsSaver(LogLine log_line, ShowFailure show_failure);
  // Writes what is still waiting, then ends the writer thread.
  ~SettingsSaver();
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // Hands a copy of `document` to the writer, which saves it whole through `store` (which must
  // outlive the write; flush() ends every write). Returns at once. A failure is logged as
  // "[settings] save failed: <error> (tried again with the next save)" and shown as
  // "Settings save failed: <error>" when no failure has been shown since the last good save; both
  // happen on the GUI thread's event loop, or in flush(). Never throws.
  void save(SettingsManager& store, const Json& document);

  // Waits until every document handed over is written, then reports their failures. For the
  // shutdown and for callers that read the file back.
  void flush();

 private:
  struct Write {
    SettingsManager* store = nullptr;
    Json document;
  };
  void write_in_order();
  // Reports the outcomes the writer has finished, in order.
  void report_outcomes();

  LogLine log_line_;
  ShowFailure show_failure_;
  bool failure_shown_ = false;  // GUI thread only
  QObject reports_;             // lives on the GUI thread: the writer's reports are queued to it

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Write> waiting_;
  bool writing_ = false;
  bool ending_ = false;
  std::vector<std::optional<QString>> outcomes_;  // per finished write: its error, or none when written
  std::thread writer_;                             // last: starts once everything above exists
};

// A warning box over `box_parent(parent)` that does not wait to be closed (it deletes itself when
// closed), so a failure found inside any handler never starts a nested event loop there.
void show_warning_without_waiting(QWidget* parent, const QString& title, const QString& text);

}  // namespace brilvane
