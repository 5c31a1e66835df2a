#pragma once
// Answers a window of a running child on the test script's X server by typing a key into it:
// xdotool finds the child's first visible window (optionally by its title), focuses it and types
// through XTest. Needs a reachable X server and xdotool.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/program_run.h"
#include "support/eventually.h"
#include "support/key_values.h"
#include "support/x11_client.h"

namespace brilvane::test {

inline constexpr const char* XDOTOOL = "/usr/bin/xdotool";

// A title that only the main window has ("<name> <version> build <date>").
inline constexpr const char* MAIN_WINDOW_TITLE = " build ";

// Why window tests cannot run here, or the empty text when they can.
inline std::string window_keys_unavailable() {
  if (!testing::X11Client().connected()) return "no X server; run under scripts/test.sh";
  if (!std::filesystem::exists(XDOTOOL)) return "xdotool is not installed";
  return "";
}

// The real program, started on the test X server with its per-user data under `home` and a private
// runtime folder. Its environment check waits ten minutes: on a loaded machine its notice could
// otherwise stand beside the main window before a test sees that window alone. An entry of
// `more_env` replaces the one of the same name.
inline std::unique_ptr<RunningProgram> start_windowed(const std::filesystem::path& home,
                                                      const std::filesystem::path& runtime,
                                                      const std::vector<std::string>& more_env = {}) {
  std::vector<std::string> env{"LOCALAPPDATA=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                               "QT_QPA_PLATFORM=xcb", "QUORVALE_ENV_CHECK_DELAY_MS=600000"};
  for (const std::string& entry : more_env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&name](const std::string& given) { return given.starts_with(name); });
    env.push_back(entry);
  }
  return std::make_unique<RunningProgram>(std::vector<std::string>{}, env);
}

// Waits (at most `limit`) for a visible window of process `pid` whose title matches the regular
// expression `title` (any title when empty); its X window id, or the empty text when none appeared.
// The limit is generous: a start on a loaded machine takes seconds. A search fails when a window
// goes while it looks (the splash closing), so it is repeated rather than left waiting.
inline std::string wait_for_window(pid_t pid, const std::string& title,
                                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> search{"search", "--onlyvisible", "--pid", std::to_string(pid)};
  // Without --all xdotool lists the windows matching either the pid or the title.
  if (!title.empty()) search.insert(search.end(), {"--all", "--name", title});
  std::string window;
  eventually(
      [&] {
        const ProgramRun found = RunningProgram(search, {}, XDOTOOL).wait(std::chrono::seconds(10));
        if (found.exit_code == 0 && !found.out.empty()) window = found.out.substr(0, found.out.find('\n'));
        return !window.empty();
      },
      limit, std::chrono::milliseconds(100));
  return window;
}

// The visible windows of process `pid`, as xdotool writes their ids.
inline std::vector<std::string> visible_windows(pid_t pid) {
  const ProgramRun found = RunningProgram({"search", "--onlyvisible", "--pid", std::to_string(pid)}, {}, XDOTOOL)
                               .wait(std::chrono::seconds(10));
  std::vector<std::string> windows;
  for (size_t from = 0; from < found.out.size();) {
    const size_t end = std::min(found.out.find('\n', from), found.out.size());
    if (end > from) windows.push_back(found.out.substr(from, end - from));
    from = end + 1;
  }
  return windows;
}

// Whether the window `window` of process `pid` is no longer shown (closed, hidden or unmapped).
inline bool window_gone(pid_t pid, const std::string& window) {
  const std::vector<std::string> windows = visible_windows(pid);
  return std::find(windows.begin(), windows.end(), window) == windows.end();
}

// Waits (at most `limit`) until the program's only visible window is one whose title contains
// `title`: the start-up has then closed its splash and entered its event loop, and a native window
// it replaced is gone. The window's id, or "" when that did not happen.
inline std::string wait_for_only_window(pid_t pid, const std::string& title, std::chrono::seconds limit) {
  std::string window;
  eventually(
      [&] {
        const std::vector<std::string> windows = visible_windows(pid);
        if (windows.size() != 1) return false;
        const ProgramRun named =
            RunningProgram({"getwindowname", windows[0]}, {}, XDOTOOL).wait(std::chrono::seconds(10));
        if (named.exit_code == 0 && named.out.find(title) != std::string::npos) window = windows[0];
        return !window.empty();
      },
      limit, std::chrono::milliseconds(50));
  return window;
}

// Closes that window the way a window manager's close button does. False when it did not appear.
inline bool close_window(pid_t pid, const std::string& title, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const std::string window = wait_for_only_window(pid, title, limit);
  if (window.empty()) return false;
  testing::X11Client().request_close(static_cast<xcb_window_t>(std::stoul(window)));
  return true;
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

// The program's tray icon: its visible window no larger than an icon. "" when none appeared within
// 20 s.
inline std::string tray_icon_window(pid_t pid) {
  std::string icon;
  eventually(
      [&] {
        for (const std::string& window : visible_windows(pid)) {
          const ProgramRun geometry =
              RunningProgram({"getwindowgeometry", "--shell", window}, {}, XDOTOOL).wait(std::chrono::seconds(10));
          const std::map<std::string, std::string> values = key_values(geometry.out);
          const auto value = [&](const std::string& key) {
            const auto found = values.find(key);
            return found == values.end() ? 0 : std::atoi(found->second.c_str());
          };
          if (geometry.exit_code == 0 && value("WIDTH") > 0 && value("WIDTH") <= 64 && value("HEIGHT") <= 64) {
            icon = window;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(100));
  return icon;
}

// Waits (at most 10 s) for a visible window of the program that is not among `known`, such as a
// menu it pops up. "" when none appeared.
inline std::string wait_for_new_window(pid_t pid, const std::vector<std::string>& known) {
  std::string added;
  eventually(
      [&] {
        for (const std::string& window : visible_windows(pid))
          if (std::find(known.begin(), known.end(), window) == known.end()) {
            added = window;
            return true;
          }
        return false;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(50));
  return added;
}

// The states a window manager writes into WM_STATE.
inline constexpr uint32_t NORMAL_STATE = 1;
inline constexpr uint32_t ICONIC_STATE = 3;

// The program's window whose title matches `title` once the window manager has taken it, shown or
// iconic (an iconic window is not viewable, so it is looked up by its title alone); XCB_NONE when
// none was within 60 s.
inline xcb_window_t managed_window(pid_t pid, const testing::X11Client& x, const std::string& title) {
  xcb_window_t found = XCB_NONE;
  eventually(
      [&] {
        const ProgramRun search =
            RunningProgram({"search", "--pid", std::to_string(pid), "--all", "--name", title}, {}, XDOTOOL)
                .wait(std::chrono::seconds(10));
        for (size_t from = 0; from < search.out.size();) {
          const size_t end = std::min(search.out.find('\n', from), search.out.size());
          const auto window = static_cast<xcb_window_t>(std::stoul(search.out.substr(from, end - from)));
          if (x.wm_state(window)) found = window;
          from = end + 1;
        }
        return found != XCB_NONE;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(100));
  return found;
}

}  // namespace brilvane::test
