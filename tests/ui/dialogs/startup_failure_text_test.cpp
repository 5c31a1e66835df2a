// A failed start-with-the-desktop registration is told step by step in words of the window's
// language: the step that failed, with its reason; never the registration's status codes, never a
// step that went well.
#include "ui/dialogs/startup_failure_text.h"

#include <gtest/gtest.h>

#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

// Each row pairs a status text, whose entry part and task part are joined by "; ", with the exact
// lines expected for it. The status names what failed; the user's choice picks the wording, so the
// same run_key_error gives the "off" text when the entry was to be removed and the "on" text when
// it was to be made.
TEST(StartupFailureLines, TellEachFailedStepInWords) {
  const TextTable& t = I18N().at("en-US");
  const auto said = [&t](const char* key, const char* reason) {
    // Expected lines come from the same catalog table the function is given, so rewording a text
    // does not break the test, while a wrong key or a badly cut reason does.
    return fill_placeholders(t.text(key), {{"reason", reason}});
  };
  const StartupChoice off{false, false};
  const StartupChoice on{true, false};
  const StartupChoice as_admin{true, true};
  // The status as text: a table of std::string members draws a false uninitialised-use warning from
  // gcc 12 at -O2.
  struct StatusText {
    bool ok;
    const char* code;
  };
  const struct {
    const char* name;
    StatusText startup;
    StartupChoice chosen;
    // When false, a failed task gives the fixed "unavailable" text without its reason.
    bool task_supported;
    // Compared in order: the entry's line comes before the task's. Empty means nothing is told.
    QStringList expected;
  } cases[] = {
      {"all went well", {true, "run_key_disabled; task_not_found"}, off, false, {}},
      {"the entry not removed, no task here",
       {false, "run_key_error: cannot remove /x/Q.desktop: Directory not empty; task_not_found"},
       off,
       false,
       {said("startup_entry_off_failed", "cannot remove /x/Q.desktop: Directory not empty")}},
      {"the entry not made",
       {false, "run_key_error: cannot create /x: Not a directory; task_not_found"},
       on,
       false,
       {said("startup_entry_on_failed", "cannot create /x: Not a directory")}},
      {"a reason that holds the separator",
       {false, "run_key_error: a; b; task_disabled"},
       on,
       true,
       {said("startup_entry_on_failed", "a; b")}},
      {"a task the system cannot have",
       {false, "run_key_disabled; task_error: elevated log-on tasks are not available on Linux"},
       as_admin,
       false,
       {t.text("startup_admin_unavailable")}},
      {"a task not made",
       {false, "run_key_disabled; task_create_failed: access denied"},
       as_admin,
       true,
       {said("startup_task_on_failed", "access denied")}},
      {"both steps failed",
       {false, "run_key_error: cannot remove /x; task_delete_failed: in use"},
       off,
       true,
       {said("startup_entry_off_failed", "cannot remove /x"), said("startup_task_off_failed", "in use")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(startup_failure_lines({c.startup.ok, c.startup.code}, c.chosen, c.task_supported, t), c.expected)
        << c.name;
}

TEST(StartupFailureLines, ShowNoStatusCodeInAnyLanguage) {
  const Status both_failed{false, "run_key_error: cannot remove /x; task_delete_failed: in use"};
  for (const auto& [language, t] : I18N()) {
    const QStringList lines = startup_failure_lines(both_failed, {}, true, t);
    // Stops the whole test at the first language with another count, so later languages go
    // unchecked.
    ASSERT_EQ(lines.size(), 2) << language;
    for (const QString& line : lines) {
      // "task_" also catches a text key shown in place of its text, such as
      // startup_task_off_failed; a brace catches a placeholder left unfilled.
      EXPECT_FALSE(line.contains("run_key") || line.contains("task_") || line.contains('{')) << language << ": "
                                                                                            << line.toStdString();
      // Each line must still carry a reason, "/x" from the entry or "in use" from the task.
      EXPECT_TRUE(line.contains("/x") || line.contains("in use")) << language << ": " << line.toStdString();
    }
  }
}

}  // namespace
}  // namespace brilvane
