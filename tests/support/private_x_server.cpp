/*
 * Starts Xvfb as a child process and learns its display number through a pipe whose write end the
 * child inherits. The constructor reports a failure through unavailable_ instead of throwing, so a
 * caller checks that before it uses display_. The destructor hands the child to end_process(),
 * which also serves callers that start programs of their own with spawn_quiet().
 */
#include "support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "support/eventually.h"
#include "support/spawn_program.h"

namespace brilvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* X_SERVER = "/usr/bin/Xvfb";

}  // namespace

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

// A pid of 0 or less returns early because kill() would take it for a process group or for every
// process. Zeroing `pid` at the end makes a second call do nothing.
void end_process(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // WNOHANG lets each try return at once, and the try that finds the child ended also reaps it.
  if (!test::eventually([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 3s, 10ms)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

std::string PrivateXServer::missing_program() {
  return std::filesystem::exists(X_SERVER) ? "" : "Xvfb is not installed";
}

bool write_x_authority(const std::string& file, const std::string& cookie) {
  // Entries of the family, the address, the display number, the protocol's name and its data,
  // each field but the first led by its length, all in network order.
  const auto field = [](std::string_view bytes) {
    // High byte first: the 18 characters of MIT-MAGIC-COOKIE-1 are led by 0x00 0x12, and an empty
    // field is just two zero bytes.
    return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xff)} +
           std::string(bytes);
  };
  constexpr char ANY_HOST[] = {'\xff', '\xff'};  // FamilyWild
  // ANY_HOST has no terminating NUL, so its length is given.
  const std::string entry =
      std::string(ANY_HOST, 2) + field("") + field("") + field("MIT-MAGIC-COOKIE-1") + field(cookie);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  // Flushing here lets a failed write show in the result; the stream's destructor would hide it.
  return static_cast<bool>(out.flush());
}

PrivateXServer::PrivateXServer(int width, int height, const std::string& authority) {
  unavailable_ = missing_program();
  if (!unavailable_.empty()) return;
  // The server picks a free display number and writes it to the pipe once it accepts clients.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    unavailable_ = "no pipe for the X server's display number";
    return;
  }
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  // -noreset: the server keeps its state when its last client goes (a test's program restarting).
  std::vector<std::string> arguments{"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                     "-noreset"};
  if (!authority.empty()) arguments.insert(arguments.end(), {"-auth", authority});
  pid_ = spawn_quiet(X_SERVER, arguments, {});
  ::close(pipe_fds[1]);
  std::string number;
  bool closed = false;
  if (pid_ > 0)
    test::eventually(
        [&] {
          // The zero timeout keeps read() from blocking, so the 20 s limit holds even when the
          // server writes nothing.
          pollfd ready{pipe_fds[0], POLLIN, 0};
          if (::poll(&ready, 1, 0) > 0) {
            char buffer[16];
            const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
            // read() returns 0 once no process holds the write end, as when the server exits
            // early, and that ends the wait before the limit.
            if (got <= 0) closed = true;
            else number.append(buffer, static_cast<size_t>(got));
          }
          return closed || number.find('\n') != std::string::npos;
        },
        20s, 50ms);
  ::close(pipe_fds[0]);
  // Digits without their newline may be cut short, so they count as a failure. pid_ stays set, and
  // the destructor still ends a server that was merely too slow.
  if (number.find('\n') == std::string::npos) {
    unavailable_ = "Xvfb did not start";
    return;
  }
  // "12\n" from the pipe becomes ":12".
  display_ = ':' + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer() { end_process(pid_); }

}  // namespace brilvane::testing
