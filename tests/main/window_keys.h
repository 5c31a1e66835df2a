#pragma once
// Answers a window of a running child on the test script's X server by typing a key into it:
// xdotool finds the child's first visible window (optionally by its title), focuses it and types
// through XTest. Needs a reachable X server and xdotool.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "main/program_run.h"
#include "support/x11_client.h"

namespace brilvane::test {

inline constexpr const char* XDOTOOL = "/usr/bin/xdotool";

// Why window tests cannot run here, or the empty text when they can.
inline std::string window_keys_unavailable() {
  if (!testing::X11Client().connected()) return "no X server; run under scripts/test.sh";
  if (!std::filesystem::exists(XDOTOOL)) return "xdotool is not installed";
  return "";
}

// Waits (at most 10 s) for a visible window of process `pid` whose title matches the regular
// expression `title` (any title when empty); its X window id, or the empty text when none appeared.
inline std::string wait_for_window(pid_t pid, const std::string& title) {
  std::vector<std::string> search{"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)};
  if (!title.empty()) search.insert(search.end(), {"--name", title});
  const ProgramRun found = RunningProgram(search, {}, XDOTOOL).wait(std::chrono::seconds(10));
  return found.exit_code == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Waits for such a window as above, then types `keys` (xdotool key names, separated by blanks)
// into it. False when no such window appeared or the keys could not be typed.
inline bool press_key_in_window(pid_t pid, const std::string& title, const std::string& keys) {
  const std::string window = wait_for_window(pid, title);
  if (window.empty()) return false;
  std::vector<std::string> typing{"windowfocus", "--sync", window, "key"};
  for (size_t from = 0; from < keys.size();) {
    const size_t end = std::min(keys.find(' ', from), keys.size());
    if (end > from) typing.push_back(keys.substr(from, end - from));
    from = end + 1;
  }
  const ProgramRun typed = RunningProgram(typing, {}, XDOTOOL).wait(std::chrono::seconds(10));
  return typed.exit_code == 0;
}

}  // namespace brilvane::test
