#pragma once
// Saving the window's settings document without letting a failure stop the window: a save that
// fails (the folder or file cannot be written) is written to the debug console and shown to the
// user once, and the caller carries on; the next save writes the whole document again. Further
// failures are only logged until a save succeeds, so a burst of saves (every slider commit saves)
// never stacks warning boxes. GUI thread only.
#include <QString>
#include <functional>

#include "utils/json_convert.h"

class QWidget;

namespace brilvane {

class SettingsManager;

class SettingsSaver {
 public:
  using LogLine = std::function<void(const QString& line)>;     // a line for the debug console
  using ShowFailure = std::function<void(const QString& text)>;  // tells the user

  SettingsSaver(LogLine log_line, ShowFailure show_failure);

  // Saves `document` whole through `store`. True when it was written; false after a failure,
  // which is logged as "[settings] save failed: <error> (tried again with the next save)" and shown
  // as "Settings save failed: <error>" when no failure has been shown since the last good save.
  // Never throws.
  bool save(SettingsManager& store, const Json& document);

 private:
  LogLine log_line_;
  ShowFailure show_failure_;
  bool failure_shown_ = false;
};

// A warning box over `parent` that does not wait to be closed (it deletes itself when closed), so
// a failure found inside any handler never starts a nested event loop there.
void show_warning_without_waiting(QWidget* parent, const QString& title, const QString& text);

}  // namespace brilvane
