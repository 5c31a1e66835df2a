#pragma once
// What a failed start-with-the-desktop registration tells the user: each step that failed, in words
// of the window's language, never the status codes of the registration. Any thread (pure).
#include <QStringList>

#include "ui/text/text_table.h"
#include "utils/status.h"

namespace brilvane {

// The two start-up switches of the settings.
struct StartupChoice {
  bool auto_start = false;
  bool auto_start_admin = false;
  friend bool operator==(const StartupChoice&, const StartupChoice&) = default;
};

// One line for each step of `startup` (what windows_startup::apply returned for `chosen`) that
// failed: the start entry switched on or off, the elevated log-on task set up or removed, each
// with the reason the step gave. A task that the system cannot have (`admin_task_supported`
// false) is told as "startup_admin_unavailable"; a step that succeeded is not mentioned. Empty
// when nothing failed.
QStringList startup_failure_lines(const Status& startup, const StartupChoice& chosen, bool admin_task_supported,
                                  const TextTable& t);

}  // namespace brilvane
