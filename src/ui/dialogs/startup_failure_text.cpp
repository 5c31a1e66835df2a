/*
 * Turns the combined status code of a start-up registration into lines for the user. The code is
 * cut into an entry part and a task part, failure_of() looks for a known failure code at the start
 * of each, and the user's two switches decide whether the text speaks of switching on or off.
 */
#include "ui/dialogs/startup_failure_text.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {
namespace {

constexpr std::string_view TASK_STEP = "; task_";

// The reason after the first of `failed` that `step` starts with ("<code>: <reason>"), or none when
// the step did not fail.
template <size_t N>
std::optional<std::string> failure_of(std::string_view step, const std::array<std::string_view, N>& failed) {
  for (const std::string_view code : failed) {
    if (!step.starts_with(code)) continue;
    // "task_error: denied" gives "denied"; a code with nothing after it gives an empty reason,
    // which still counts as a failure.
    std::string_view reason = step.substr(code.size());
    if (reason.starts_with(": ")) reason.remove_prefix(2);
    return std::string(reason);
  }
  return std::nullopt;
}

QString with_reason(const TextTable& t, std::string_view key, const std::string& reason) {
  return fill_placeholders(t.text(key), {{"reason", QString::fromStdString(reason)}});
}

}  // namespace

QStringList startup_failure_lines(const Status& startup, const StartupChoice& chosen, bool admin_task_supported,
                                  const TextTable& t) {
  QStringList lines;
  if (startup.ok) return lines;
  // "<start entry code>; <task code>"; the entry's reason may itself hold "; ".
  const std::string_view code = startup.code;
  // "run_key_error: a; b; task_error: c" splits into "run_key_error: a; b" and "task_error: c".
  // Without the separator the whole code is the entry part and the task part is empty.
  const size_t split = code.rfind(TASK_STEP);
  const std::string_view entry = code.substr(0, split);
  const std::string_view task = split == std::string_view::npos ? std::string_view() : code.substr(split + 2);

  // The two ways of starting exclude each other: with both switches set the task is wanted and the
  // entry is to be off, so a failing entry is then told as a failed removal.
  const bool entry_on = chosen.auto_start && !chosen.auto_start_admin;
  const bool task_on = chosen.auto_start && chosen.auto_start_admin;
  if (const auto reason = failure_of(entry, std::array{std::string_view("run_key_error")}))
    lines << with_reason(t, entry_on ? "startup_entry_on_failed" : "startup_entry_off_failed", *reason);
  if (const auto reason = failure_of(
          task, std::array{std::string_view("task_create_failed"), std::string_view("task_delete_failed"),
                           std::string_view("task_error")})) {
    if (!admin_task_supported) lines << t.text("startup_admin_unavailable");
    else lines << with_reason(t, task_on ? "startup_task_on_failed" : "startup_task_off_failed", *reason);
  }
  return lines;
}

}  // namespace brilvane
