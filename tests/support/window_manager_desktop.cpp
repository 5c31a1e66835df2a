#include "support/window_manager_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace brilvane::testing {
namespace {

constexpr const char* X_SERVER = "/usr/bin/Xvfb";
constexpr const char* WINDOW_MANAGER = "/usr/bin/icewm";

// Starts `argv` without a shell, with this process's environment but `overrides` ("NAME=value")
// in place of entries of the same names, its output discarded; -1 when it could not start.
// Descriptors opened without close-on-exec are inherited.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string inherited(*entry);
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    bool replaced = false;
    for (const std::string& o : overrides) replaced |= o.compare(0, name.size(), name) == 0;
    if (!replaced) env.push_back(inherited);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  std::vector<char*> env_ptrs;
  for (std::string& e : env) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, arg_ptrs.data(), env_ptrs.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void end_process(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

}  // namespace

WindowManagerDesktop::WindowManagerDesktop(int width, int height) {
  if (!std::filesystem::exists(X_SERVER)) {
    unavailable_ = "Xvfb is not installed";
    return;
  }
  if (!std::filesystem::exists(WINDOW_MANAGER)) {
    unavailable_ = "icewm is not installed (scripts/setup.sh installs it)";
    return;
  }
  start_server(width, height);
  if (!unavailable_.empty()) return;
  start_window_manager();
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
  server_pid_ = spawn({X_SERVER, "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                       std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                      {});
  ::close(pipe_fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    unavailable_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

void WindowManagerDesktop::start_window_manager() {
  manager_pid_ = spawn({WINDOW_MANAGER}, {"DISPLAY=" + display_, "HOME=" + home_.path().string()});
  if (manager_pid_ <= 0) unavailable_ = "icewm did not start";
}

bool WindowManagerDesktop::wait_until_managed() {
  xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t work_area = atom(connection, "_NET_WORKAREA");
  const xcb_atom_t tray = atom(connection, "_NET_SYSTEM_TRAY_S0");
  bool ready = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    xcb_get_property_reply_t* area = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, work_area, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, tray), nullptr);
    ready = area && xcb_get_property_value_length(area) == 16 && owner && owner->owner != XCB_NONE;
    std::free(area);
    std::free(owner);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  xcb_disconnect(connection);
  return ready;
}

}  // namespace brilvane::testing
