// The global hot-keys on a stock desktop that holds some of them itself: icewm's own grabs take
// Ctrl+Alt+1..4 and Ctrl+Alt+Up/Down, so registering the default set partly fails for real.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/startup/hotkey_setup.h"
#include "platform/linux/x11_hotkeys/x11_hotkey_registrar.h"
#include "support/fake_hotkey_registrar.h"
#include "support/required_service.h"
#include "support/window_manager_desktop.h"
#include "support/x11_client.h"
#include "ui/text/window_defaults.h"
#include "utils/global_hotkeys.h"

namespace brilvane {
namespace {

// Keeps in memory what the hot-key step stores and shows, so one instance serves two calls: the
// `warned` list set by the first is handed back to the second, and `boxes` collects each warning
// raised.
class DesktopWindow : public HotkeyWindow {
 public:
  std::vector<std::string> warned;
  std::vector<HotkeyOutcome> boxes;
  HotkeyConfig get_hotkey_config() override { return {true, DEFAULT_GLOBAL_HOTKEYS()}; }
  void append_debug_line(const std::string&) override {}
  void log(const std::string&) override {}
  void set_hotkey_outcome(const HotkeyOutcome&) override {}
  void warn_hotkey_failures(const HotkeyOutcome& outcome) override { boxes.push_back(outcome); }
  std::vector<std::string> warned_hotkey_failures() override { return warned; }
  void set_warned_hotkey_failures(const std::vector<std::string>& failed) override { warned = failed; }
};

TEST(HotkeysOnADesktop, KeysTheDesktopHoldsAreNamedOnceAndTheOthersStayAsConfigured) {
  BRILVANE_NEEDS_SERVICE(!testing::WindowManagerDesktop::missing_program().empty(),
                         testing::WindowManagerDesktop::missing_program());
  testing::WindowManagerDesktop desktop;
  BRILVANE_NEEDS_SERVICE(!desktop.unavailable().empty(), desktop.unavailable());
  testing::X11Client client(desktop.display());
  ASSERT_TRUE(client.connected());
  // The registrar is given the client's handle and root window, so the client is declared first
  // and destroyed after it; the host and registrar outlive the manager in the same way.
  X11HotkeyRegistrar registrar(client.handle(), client.root());
  testing::FakeNativeEventHost host;
  GlobalHotkeyManager manager(host, registrar, [](const std::string&) {});
  const HotkeyReload reload = [&manager](bool enabled, const HotkeyBindings& bindings) {
    return manager.reload(enabled, bindings);
  };

  DesktopWindow window;
  const HotkeyOutcome outcome = _apply_hotkeys(window, reload);
  // Gives the combo in force for an action, or an empty string when it has none, which the loop
  // below reads as not in use.
  const auto in_use = [&outcome](const std::string& action) {
    const auto found = std::find_if(outcome.in_use.begin(), outcome.in_use.end(),
                                    [&action](const auto& bind) { return bind.first == action; });
    return found == outcome.in_use.end() ? std::string() : found->second;
  };
  EXPECT_EQ(in_use("toggle_power"), "Ctrl+Alt+P") << "a free key keeps its configured form";
  EXPECT_NE(in_use("mode_screen"), "Ctrl+Alt+1") << "icewm holds Ctrl+Alt+1";
  for (const auto& [action, combo] : DEFAULT_GLOBAL_HOTKEYS()) {
    const bool failed = std::find(outcome.failed.begin(), outcome.failed.end(), combo) != outcome.failed.end();
    // The two flags must differ: a failed combo with an empty in_use gives true against false and
    // passes, while equal flags mean an action was counted twice or lost.
    EXPECT_NE(failed, !in_use(action).empty()) << action << ": either in use or named as failed";
  }
  // What is in force is what the manager holds.
  ASSERT_EQ(manager.binds().size(), outcome.in_use.size());
  // Compares by position, so the manager and the outcome must list the bindings in the same order;
  // the size check above keeps the index in range.
  for (std::size_t i = 0; i < outcome.in_use.size(); ++i)
    EXPECT_EQ(manager.binds()[i].combo, outcome.in_use[i].second);

  // The next start or Save meets the same desktop: no second box.
  _apply_hotkeys(window, reload);
  // The same window went through both calls, so with failures the count stays at 1 and without any
  // at 0.
  EXPECT_EQ(window.boxes.size(), outcome.failed.empty() ? 0u : 1u);
  if (!window.boxes.empty()) {
    EXPECT_EQ(window.boxes[0], outcome);
  }
}

}  // namespace
}  // namespace brilvane
