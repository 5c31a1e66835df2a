/*
 * Words the outcome of registering the global hot-keys for the help and the warning box. Both
 * texts reduce the bindings to their combinations, widen failed ones to both forms, and join each
 * list through hotkey_combo_list before filling the placeholders.
 */
#include "ui/text/hotkey_texts.h"

#include <QStringList>

#include "ui/text/window_defaults.h"

namespace brilvane {
namespace {

// The actions are dropped; the combinations keep the order in which the bindings are iterated.
std::vector<std::string> combos_of(const HotkeyBindings& bindings) {
  std::vector<std::string> combos;
  for (const auto& [action, combo] : bindings) combos.push_back(combo);
  return combos;
}

// Each failed combination with the Shift form that was tried for it too.
std::vector<std::string> failed_with_both_forms(const std::vector<std::string>& failed) {
  std::vector<std::string> named;
  for (const auto& combo : failed) named.push_back(both_hotkey_forms(combo));
  return named;
}

}  // namespace

QString hotkey_combo_list(const TextTable& t, const std::vector<std::string>& combos) {
  if (combos.empty()) return t.text("hotkey_none");
  QStringList names;
  for (const auto& combo : combos) names << QString::fromStdString(combo);
  return names.join(QStringLiteral(", "));
}

QString hotkey_help_text(const TextTable& t, const std::optional<HotkeyOutcome>& outcome) {
  // The test for a missing outcome comes first because the others dereference it. The standard
  // help needs both no failure and the default bindings: a changed set without failures still gets
  // the list of keys in force.
  if (!outcome || !outcome->enabled || (outcome->failed.empty() && outcome->in_use == DEFAULT_GLOBAL_HOTKEYS()))
    return t.text("hotkeys_help");
  QString text = fill_placeholders(t.text("hotkeys_in_force"), {{"in_use", hotkey_combo_list(t, combos_of(outcome->in_use))}});
  if (!outcome->failed.empty())
    text += '\n' + fill_placeholders(t.text("hotkeys_not_registered"),
                                      {{"failed", hotkey_combo_list(t, failed_with_both_forms(outcome->failed))}});
  return text;
}

// Expects an outcome with failures; with an empty failed list the placeholder would read as the
// "hotkey_none" text.
QString hotkey_warning_text(const TextTable& t, const HotkeyOutcome& outcome) {
  return fill_placeholders(t.text("hotkey_warning_text"),
                           {{"failed", hotkey_combo_list(t, failed_with_both_forms(outcome.failed))},
                            {"in_use", hotkey_combo_list(t, combos_of(outcome.in_use))},
                            {"option", t.text("opt_global_hotkeys", "Enable global hotkeys")}});
}

}  // namespace brilvane
