#include <gtest/gtest.h>

#include "app/startup/hotkey_setup.h"

namespace brilvane {
namespace {

TEST(HotkeyFallback, Table) {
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
  std::vector<std::string> debug, log_lines, boxes;
  HotkeyConfig get_hotkey_config() override { return config; }
  void append_debug_line(const std::string& line) override { debug.push_back(line); }
  void log(const std::string& message) override { log_lines.push_back(message); }
  void warn(const std::string& title, const std::string&) override { boxes.push_back(title); }
};

// A manager whose answers the test scripts, one list of errors per reload.
struct ScriptedReload {
  std::vector<std::vector<std::string>> answers;
  std::vector<std::pair<bool, HotkeyBindings>> calls;
  HotkeyReload reload() {
    return [this](bool enabled, const HotkeyBindings& bindings) {
      calls.emplace_back(enabled, bindings);
      return calls.size() <= answers.size() ? answers[calls.size() - 1] : std::vector<std::string>{};
    };
  }
};

TEST(ApplyHotkeys, DisabledRegistersOnceAndSaysSo) {
  RecordingWindow window;
  ScriptedReload manager;
  _apply_hotkeys(window, manager.reload(), HotkeyConfig{false, {{"toggle_power", "Ctrl+Alt+P"}}});
  ASSERT_EQ(manager.calls.size(), 1u);
  EXPECT_FALSE(manager.calls[0].first);
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] global hotkeys disabled"}));
  EXPECT_TRUE(window.boxes.empty());
}

TEST(ApplyHotkeys, FailedFirstAttemptMovesEveryActionToTheFallback) {
  RecordingWindow window;
  ScriptedReload manager{{{"mode_screen: register_failed (Ctrl+Alt+1)"}, {}}};
  _apply_hotkeys(window, manager.reload());
  ASSERT_EQ(manager.calls.size(), 2u);
  EXPECT_EQ(manager.calls[1].second,
            (HotkeyBindings{{"toggle_power", "Ctrl+Alt+Shift+P"}, {"mode_screen", "Ctrl+Alt+Shift+1"}}));
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] switched to fallback combos (Ctrl+Shift+Alt+...)",
                                                    "[hotkey] global hotkeys active"}));
  EXPECT_EQ(window.log_lines, (std::vector<std::string>{"Hotkey fallback enabled: Ctrl+Shift+Alt+P / 1~4 / Up Down"}));
  EXPECT_TRUE(window.boxes.empty());
}

TEST(ApplyHotkeys, BothAttemptsFailingShowsSecondErrorsAndTheBox) {
  RecordingWindow window;
  ScriptedReload manager{{{"a: first"}, {"toggle_power: register_failed (Ctrl+Alt+Shift+P)", "b: x"}}};
  _apply_hotkeys(window, manager.reload());
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] toggle_power: register_failed (Ctrl+Alt+Shift+P)",
                                                    "[hotkey] b: x"}));
  EXPECT_EQ(window.boxes, (std::vector<std::string>{HOTKEY_WARNING_TITLE}));
}

TEST(ApplyHotkeys, EnabledWithoutBindingsIsActive) {
  RecordingWindow window;
  window.config = {true, {}};
  ScriptedReload manager;
  _apply_hotkeys(window, manager.reload());
  EXPECT_EQ(window.debug, (std::vector<std::string>{"[hotkey] global hotkeys active"}));
}

}  // namespace
}  // namespace brilvane
