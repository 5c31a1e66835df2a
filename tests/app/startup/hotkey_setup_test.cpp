/*
 * Checks how a refused key combination gets its Shift form, and how applying the hotkeys retries,
 * records and warns about refusals. RecordingWindow supplies the configuration and keeps what it
 * is told, while ScriptedReload stands in for the hotkey manager and answers each reload from a
 * list. A test runs _apply_hotkeys with both and then reads what they recorded. The failures
 * already warned about live in the window, so repeated calls on one window act like successive
 * starts.
 */
#include <gtest/gtest.h>

#include "app/startup/hotkey_setup.h"

namespace brilvane {
namespace {

TEST(HotkeyFallback, Table) {
  // With Ctrl+Alt given, only Shift is added, before the key, and spaces around the plus signs go.
  // A combination that already has Shift comes back unchanged. Text that does not split into
  // modifiers and a key, such as "P+", "Ctrl-Alt-P" or the empty string, is kept whole behind
  // Ctrl+Shift+Alt+.
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+Alt+P", "Ctrl+Alt+Shift+P"},
      {"Ctrl + Alt + P", "Ctrl+Alt+Shift+P"},
      {"ctrl+shift+F5", "ctrl+shift+F5"},
      {"F9", "Ctrl+Shift+Alt+F9"},
      {"P+", "Ctrl+Shift+Alt+P+"},
      {"+", "Ctrl+Shift+Alt++"},
      {"", "Ctrl+Shift+Alt+"},
      {"Ctrl-Alt-P", "Ctrl+Shift+Alt+Ctrl-Alt-P"},
      {"Ctrl+Alt+Down", "Ctrl+Alt+Shift+Down"},
  };
  for (const auto& [combo, fallback] : cases) EXPECT_EQ(fallback_hotkey_combo(combo), fallback) << combo;
}

class RecordingWindow : public HotkeyWindow {
 public:
  HotkeyConfig config{true, {{"toggle_power", "Ctrl+Alt+P"}, {"mode_screen", "Ctrl+Alt+1"}}};
  std::vector<std::string> debug, log_lines, warned;
  std::vector<HotkeyOutcome> outcomes, boxes;
  HotkeyConfig get_hotkey_config() override { return config; }
  void append_debug_line(const std::string& line) override { debug.push_back(line); }
  void log(const std::string& message) override { log_lines.push_back(message); }
  void set_hotkey_outcome(const HotkeyOutcome& outcome) override { outcomes.push_back(outcome); }
  void warn_hotkey_failures(const HotkeyOutcome& outcome) override { boxes.push_back(outcome); }
  std::vector<std::string> warned_hotkey_failures() override { return warned; }
  // Replaces the remembered set, which warned_hotkey_failures hands back at the next application
  // on this window.
  void set_warned_hotkey_failures(const std::vector<std::string>& failed) override { warned = failed; }
};

// A manager whose answers the test scripts, one list of errors per reload.
struct ScriptedReload {
  std::vector<std::vector<std::string>> answers;
  std::vector<std::pair<bool, HotkeyBindings>> calls;
  HotkeyReload reload() {
    // The returned function holds a pointer to this object, so the object must outlive it.
    return [this](bool enabled, const HotkeyBindings& bindings) {
      calls.emplace_back(enabled, bindings);
      // The call is already recorded here, so the first one reads answers[0]. Calls beyond the
      // script get an empty list, meaning every key was registered.
      return calls.size() <= answers.size() ? answers[calls.size() - 1] : std::vector<std::string>{};
    };
  }
};

TEST(ApplyHotkeys, DisabledRegistersOnceAndSaysSo) {
  RecordingWindow window;
  ScriptedReload manager;
  // The configuration passed here decides, not the window's own, which is enabled.
  const HotkeyOutcome outcome =
      _apply_hotkeys(window, manager.reload(), HotkeyConfig{false, {{"toggle_power", "Ctrl+Alt+P"}}});
  ASSERT_EQ(manager.calls.size(), 1u);
  EXPECT_FALSE(manager.calls[0].first);
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] global hotkeys disabled"}));
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(outcome, (HotkeyOutcome{}));
}

// A desktop that holds Ctrl+Alt+1: only that key moves to its Shift form, the others stay.
TEST(ApplyHotkeys, OnlyTheRefusedKeysMoveToTheirShiftForm) {
  RecordingWindow window;
  ScriptedReload manager{{{"mode_screen: register_failed (Ctrl+Alt+1)"}, {}}};
  const HotkeyOutcome outcome = _apply_hotkeys(window, manager.reload());
  ASSERT_EQ(manager.calls.size(), 2u);
  // The second reload carries the whole set, so toggle_power must be in it beside the moved key.
  const HotkeyBindings in_use{{"toggle_power", "Ctrl+Alt+P"}, {"mode_screen", "Ctrl+Alt+Shift+1"}};
  EXPECT_EQ(manager.calls[1].second, in_use);
  EXPECT_EQ(outcome, (HotkeyOutcome{true, in_use, {}}));
  EXPECT_EQ(window.outcomes, std::vector<HotkeyOutcome>{outcome});
  EXPECT_EQ(window.log_lines, (std::vector<std::string>{"Hotkey fallback in use: Ctrl+Alt+Shift+1 for Ctrl+Alt+1"}));
  EXPECT_EQ(window.debug.back(), "[hotkey] global hotkeys active");
  EXPECT_TRUE(window.boxes.empty());
}

// The box names what failed and what is in use, and comes once per new set of failures: not again
// at the next application (a Save, the next start) with the same failures.
TEST(ApplyHotkeys, TheBoxNamesTheKeysAndComesOncePerNewSetOfFailures) {
  RecordingWindow window;
  const std::vector<std::string> screen_fails{"mode_screen: register_failed (Ctrl+Alt+1)",
                                              "mode_screen: register_failed (Ctrl+Alt+Shift+1)"};
  ScriptedReload first{{{screen_fails[0]}, {screen_fails[1]}}};
  const HotkeyOutcome outcome = _apply_hotkeys(window, first.reload());
  // The failure is named by the configured combination, not by the Shift form that was refused
  // last, and mode_screen drops out of the bindings in use.
  const HotkeyOutcome expected{true, {{"toggle_power", "Ctrl+Alt+P"}}, {"Ctrl+Alt+1"}};
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(window.boxes, std::vector<HotkeyOutcome>{expected});
  EXPECT_EQ(window.debug.back(), "[hotkey] " + screen_fails[1]);

  // A new manager starts its script afresh, while the window still remembers the earlier warning.
  ScriptedReload again{{{screen_fails[0]}, {screen_fails[1]}}};
  _apply_hotkeys(window, again.reload());
  EXPECT_EQ(window.boxes.size(), 1u) << "the same failures warned again";

  ScriptedReload more{{{"toggle_power: register_failed (Ctrl+Alt+P)", screen_fails[0]},
                       {"toggle_power: register_failed (Ctrl+Alt+Shift+P)", screen_fails[1]}}};
  _apply_hotkeys(window, more.reload());
  ASSERT_EQ(window.boxes.size(), 2u);
  // The set grew from one key to two, so a box comes again and names both, the one already warned
  // about included.
  EXPECT_EQ(window.boxes[1], (HotkeyOutcome{true, {}, {"Ctrl+Alt+P", "Ctrl+Alt+1"}}));

  // Without answers the first reload succeeds, which empties the remembered set, so the same
  // failures later open a third box.
  ScriptedReload clean;
  _apply_hotkeys(window, clean.reload());
  EXPECT_TRUE(window.warned.empty());
  ScriptedReload back{{{screen_fails[0]}, {screen_fails[1]}}};
  _apply_hotkeys(window, back.reload());
  EXPECT_EQ(window.boxes.size(), 3u) << "failures that came back after a clean start are new";
}

// A desktop that holds both forms of some keys (icewm: Ctrl+Alt+1 and Ctrl+Alt+Shift+1): the log
// calls a fallback only what the second attempt registered and names the keys left without any.
TEST(ApplyHotkeys, TheLogSaysOnlyWhatIsRegistered) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> answers;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"both forms held",
       {{"mode_screen: register_failed (Ctrl+Alt+1)"}, {"mode_screen: register_failed (Ctrl+Alt+Shift+1)"}},
       {"Hotkeys left without any key: Ctrl+Alt+1 / Ctrl+Alt+Shift+1"}},
      {"one moved, one lost",
       {{"toggle_power: register_failed (Ctrl+Alt+P)", "mode_screen: register_failed (Ctrl+Alt+1)"},
        {"mode_screen: register_failed (Ctrl+Alt+Shift+1)"}},
       {"Hotkey fallback in use: Ctrl+Alt+Shift+P for Ctrl+Alt+P",
        "Hotkeys left without any key: Ctrl+Alt+1 / Ctrl+Alt+Shift+1"}},
      {"nothing held", {}, {}},
  };
  for (const Case& c : cases) {
    // A new window for each case keeps log lines and remembered failures from carrying over.
    RecordingWindow window;
    ScriptedReload manager{c.answers};
    _apply_hotkeys(window, manager.reload());
    EXPECT_EQ(window.log_lines, c.log) << c.name;
  }
}

TEST(ApplyHotkeys, EnabledWithoutBindingsIsActive) {
  RecordingWindow window;
  // The active line depends on the enabled flag and the absence of errors, not on having a
  // binding.
  window.config = {true, {}};
  ScriptedReload manager;
  _apply_hotkeys(window, manager.reload());
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] global hotkeys active"}));
}

}  // namespace
}  // namespace brilvane
