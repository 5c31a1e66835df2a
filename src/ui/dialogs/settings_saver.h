#pragma once
// Saving the window's settings document off the GUI thread and without letting a failure stop the
// window. Each save hands a copy of the document to a writer thread of the saver's own, so the
// file's flush and rename never hold up the event loop. Documents are written in the order they
// were handed over; one handed over while another is being written replaces any that still waits
// (the store writes what the window changed since its last save, so the newest document says all).
// A failure (the folder or file cannot be written) is written to the debug console and shown to
// the user once, on the GUI thread; further failures are only logged until a save succeeds, so a
// burst of saves (every slider commit saves) never stacks warning boxes. The next save writes the
// window's changes again.
// The same thread reads the file again when asked (look_at_file: the user edited it by hand), in
// order with the saves. After each save and each such read, what the file holds is handed to
// `taken_in` on that thread, so the parts of a hand edit the running program takes in reach it.
// Construct, save, look, flush and destroy on the GUI thread; nothing is lost at the end: flush()
// and the destructor wait until the last document handed over is written.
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
  using TakenIn = std::function<void(const Json& file)>;         // the writer thread; must not throw

  SettingsSaver(LogLine log_line, ShowFailure show_failure, TakenIn taken_in = {});
  // Writes what is still waiting, then ends the writer thread.
  ~SettingsSaver();
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // Hands a copy of `document` to the writer, which saves it through `store` (which must outlive
  // the write; flush() ends every write). Returns at once. A failure is logged as
  // "[settings] save failed: <error> (tried again with the next save)" and shown as
  // "Settings save failed: <error>" when no failure has been shown since the last good save; both
  // happen on the GUI thread's event loop, or in flush(). Never throws.
  void save(SettingsManager& store, const Json& document);

  // Asks the writer to read the file again through `store` (SettingsManager::reread) and hand
  // what it holds to `taken_in`. Returns at once. Asks made before the writer comes to them merge,
  // and a save still waiting reads the file itself. Never throws.
  void look_at_file(SettingsManager& store);

  // Waits until every document handed over is written and every look asked for is made, then
  // reports the failures. For the shutdown and for callers that read the file back.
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
  TakenIn taken_in_;
  bool failure_shown_ = false;  // GUI thread only
  QObject reports_;             // lives on the GUI thread: the writer's reports are queued to it

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Write> waiting_;
  SettingsManager* look_ = nullptr;  // the store whose file is to be read again, or none
  bool writing_ = false;             // a save or a look is under way
  bool ending_ = false;
  std::vector<std::optional<QString>> outcomes_;  // per finished write: its error, or none when written
  std::thread writer_;                             // last: starts once everything above exists
};

// A warning box over `box_parent(parent)` that does not wait to be closed (it deletes itself when
// closed), so a failure found inside any handler never starts a nested event loop there.
void show_warning_without_waiting(QWidget* parent, const QString& title, const QString& text);

}  // namespace brilvane
