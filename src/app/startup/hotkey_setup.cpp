/*
 * Registers the configured hot keys in at most two attempts and reports what came of it.
 * _apply_hotkeys calls `reload` with the configured bindings, swaps the refused ones for
 * fallback_hotkey_combo's form and calls it again with the whole set. Action names, cut out of the
 * error texts, link the errors to the bindings. The result goes to the window before any warning,
 * and the window also keeps the list of failures last warned of, which decides whether the box
 * opens again.
 */
#include "app/startup/hotkey_setup.h"

#include <set>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

// Runs one window call and drops its error, so that a failing log line or box neither stops the
// later steps nor loses the outcome for the caller.
template <typename Write>
void quietly(Write&& write) {
  try {
    write();
  } catch (...) {
  }
}

// The actions named by registration errors ("<action>: <why>").
std::set<std::string> failed_actions(const std::vector<std::string>& errors) {
  std::set<std::string> actions;
  // The cut is at the first ": ", so "mute: busy: 5" gives "mute". A text without ": " is kept
  // whole, as substr then runs to its end.
  for (const auto& error : errors) actions.insert(error.substr(0, error.find(": ")));
  return actions;
}

// The configured combinations of `actions`, in binding order.
std::vector<std::string> refused_combos(const HotkeyBindings& bindings, const std::set<std::string>& actions) {
  std::vector<std::string> combos;
  for (const auto& [action, combo] : bindings)
    if (actions.contains(action)) combos.push_back(combo);
  return combos;
}

std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// Only what the second attempt really registered is called a fallback; the keys refused in both
// forms are named as left without any key.
void log_fallbacks(HotkeyWindow& window, const HotkeyBindings& bindings, const std::set<std::string>& refused,
                   const std::set<std::string>& refused_again) {
  // `bindings` holds the configured combinations, not the tried ones, so the fallback form is
  // worked out again here for the messages.
  std::vector<std::string> moved, lost;
  for (const auto& [action, combo] : bindings) {
    if (!refused.contains(action)) continue;
    if (refused_again.contains(action)) lost.push_back(both_hotkey_forms(combo));
    else moved.push_back(fallback_hotkey_combo(combo) + " for " + combo);
  }
  if (!moved.empty()) {
    window.append_debug_line("[hotkey] refused combos moved to their Shift form: " + join(moved));
    window.log("Hotkey fallback in use: " + join(moved));
  }
  if (!lost.empty()) window.log("Hotkeys left without any key: " + join(lost));
}

}  // namespace

std::string fallback_hotkey_combo(const std::string& combo) {
  if (upper_text(combo).find("SHIFT") != std::string::npos) return combo;
  if (combo.find('+') != std::string::npos) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
      const auto plus = combo.find('+', from);
      // At the last piece `plus` is npos and the count is huge, which substr cuts down to the end
      // of the text.
      const auto piece = trim(std::string_view(combo).substr(from, plus - from));
      if (!piece.empty()) pieces.emplace_back(piece);
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
    // "Ctrl + Alt+1" gives the pieces Ctrl, Alt and 1, and so "Ctrl+Alt+Shift+1". A text without
    // "+", such as "F5", ends below as "Ctrl+Shift+Alt+F5".
    if (pieces.size() >= 2) {
      std::string result;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) result += pieces[i] + "+";
      return result + "Shift+" + pieces.back();
    }
  }
  return "Ctrl+Shift+Alt+" + combo;
}

std::string both_hotkey_forms(const std::string& combo) {
  const std::string fallback = fallback_hotkey_combo(combo);
  return fallback == combo ? combo : combo + " / " + fallback;
}

HotkeyOutcome _apply_hotkeys(HotkeyWindow& window, const HotkeyReload& reload,
                             const std::optional<HotkeyConfig>& config) {
  const HotkeyConfig chosen = config ? *config : window.get_hotkey_config();
  // A copy, because the retry rewrites it while chosen.bindings must keep the configured texts for
  // the log and for outcome.failed.
  HotkeyBindings tried = chosen.bindings;
  std::vector<std::string> errors = reload(chosen.enabled, tried);

  std::set<std::string> refused;
  if (chosen.enabled && !errors.empty()) {
    // Only the refused combinations move to their Shift form: a desktop that holds a few keys
    // keeps the others as configured.
    refused = failed_actions(errors);
    for (auto& [action, combo] : tried)
      if (refused.contains(action)) combo = fallback_hotkey_combo(combo);
    // The second call gets all the bindings, not just the changed ones, and its errors replace the
    // first list: from here on only this attempt counts.
    errors = reload(chosen.enabled, tried);
  }

  HotkeyOutcome outcome{.enabled = chosen.enabled};
  const std::set<std::string> still_refused = failed_actions(errors);
  if (!refused.empty()) quietly([&] { log_fallbacks(window, chosen.bindings, refused, still_refused); });
  if (chosen.enabled) {
    for (const auto& [action, combo] : tried)
      if (!still_refused.contains(action)) outcome.in_use.emplace_back(action, combo);
    // The configured form is listed, not the Shift form that was tried last, so the list compares
    // equal from one application to the next.
    outcome.failed = refused_combos(chosen.bindings, still_refused);
  }
  quietly([&] { window.set_hotkey_outcome(outcome); });

  if (!errors.empty()) {
    for (const auto& error : errors) quietly([&] { window.append_debug_line("[hotkey] " + error); });
    quietly([&] {
      if (window.warned_hotkey_failures() == outcome.failed) return;
      // Stored before the box opens: a box that throws is not shown again for the same failures.
      window.set_warned_hotkey_failures(outcome.failed);
      window.warn_hotkey_failures(outcome);
    });
    return outcome;
  }
  quietly([&] {
    // Forgetting the old failures lets the same ones warn again if they return after this
    // application without errors.
    window.set_warned_hotkey_failures({});
    window.append_debug_line(chosen.enabled ? "[hotkey] global hotkeys active"
                                            : "[hotkey] global hotkeys disabled");
  });
  return outcome;
}

}  // namespace brilvane
