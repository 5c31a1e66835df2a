#include "support/window_manager_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/eventually.h"
#include "support/spawn_program.h"
#include "support/x11_client.h"

namespace brilvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* X_SERVER = "/usr/bin/Xvfb";
constexpr const char* WINDOW_MANAGER = "/usr/bin/icewm";

// Starts `program` with its output discarded; 0 when it could not start.
pid_t spawn_quiet(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra_env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = test::spawn_program(program, arguments, extra_env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void end_process(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!test::eventually([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 3s, 10ms)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

}  // namespace

std::string WindowManagerDesktop::missing_program() {
  if (!std::filesystem::exists(X_SERVER)) return "Xvfb is not installed";
  if (!std::filesystem::exists(WINDOW_MANAGER)) return "icewm is not installed (scripts/setup.sh installs it)";
  return "";
}

WindowManagerDesktop::WindowManagerDesktop(int width, int height, const std::string& icewm_preferences) {
  unavailable_ = missing_program();
  if (!unavailable_.empty()) return;
  start_server(width, height);
  if (!unavailable_.empty()) return;
  start_window_manager(icewm_preferences);
  if (!unavailable_.empty()) return;
  if (!wait_until_managed()) unavailable_ = "icewm did not offer its work area and tray on " + display_;
}

WindowManagerDesktop::~WindowManagerDesktop() {
  end_process(manager_pid_);
  end_process(server_pid_);
}

void WindowManagerDesktop::start_server(int width, int height) {
  // The server picks a free display number and writes it to the pipe once it accepts clients.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    unavailable_ = "no pipe for the X server's display number";
    return;
  }
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  // -noreset: the server keeps its state when its last client goes (a test's program restarting).
  server_pid_ = spawn_quiet(X_SERVER,
                            {"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                             std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                             "-noreset"},
                            {});
  ::close(pipe_fds[1]);
  std::string number;
  bool closed = false;
  if (server_pid_ > 0)
    test::eventually(
        [&] {
          pollfd ready{pipe_fds[0], POLLIN, 0};
          if (::poll(&ready, 1, 0) > 0) {
            char buffer[16];
            const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (got <= 0) closed = true;
            else number.append(buffer, static_cast<size_t>(got));
          }
          return closed || number.find('\n') != std::string::npos;
        },
        20s, 50ms);
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    unavailable_ = "Xvfb did not start";
    return;
  }
  display_ = ':' + number.substr(0, number.find('\n'));
}

void WindowManagerDesktop::start_window_manager(const std::string& preferences) {
  const std::filesystem::path settings = home_ / "icewm";
  std::filesystem::create_directories(settings);
  if (!preferences.empty()) test::write_bytes(settings / "preferences", preferences);
  manager_pid_ = spawn_quiet(WINDOW_MANAGER, {},
                             {"DISPLAY=" + display_, "HOME=" + home_.path().string(),
                              "ICEWM_PRIVCFG=" + settings.string()});
  if (manager_pid_ <= 0) unavailable_ = "icewm did not start";
}

bool WindowManagerDesktop::wait_until_managed() {
  const X11Client client(display_);
  if (!client.connected()) return false;
  const xcb_atom_t work_area = client.atom("_NET_WORKAREA");
  return test::eventually(
      [&] {
        xcb_get_property_reply_t* area = xcb_get_property_reply(
            client.handle(), xcb_get_property(client.handle(), 0, client.root(), work_area, XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        const bool has_area = area != nullptr && xcb_get_property_value_length(area) == 16;
        std::free(area);
        return has_area && client.selection_owned("_NET_SYSTEM_TRAY_S0");
      },
      30s, 50ms);
}

}  // namespace brilvane::testing
