/*
 * Starts, watches and finds real server processes. One class prepares a program path in a
 * temporary folder; the other spawns a server, polls its port and ends it again, with running()
 * also reaping it once it has ended. children_running scans /proc and compares resolved image
 * paths, so it needs a path in the form that program() returns.
 */
#include "support/openrgb_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/eventually.h"
#include "support/spawn_program.h"
#include "transport/tcp_connection.h"

namespace brilvane::testing {

OpenRGBServerProgram::OpenRGBServerProgram(const std::filesystem::path& test_server, bool own_copy)
    : path_(folder_ / "openrgb") {
  if (own_copy) {
    std::filesystem::copy_file(test_server, path_);
    program_ = std::filesystem::canonical(path_);
  } else {
    program_ = std::filesystem::canonical(test_server);
    std::filesystem::create_symlink(program_, path_);
  }
}

UsersOpenRGBServer::UsersOpenRGBServer(const std::filesystem::path& test_server, int port) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_ = test::spawn_program(test_server.string(), {"--port", std::to_string(port)}, {}, &quiet);
  posix_spawn_file_actions_destroy(&quiet);
  if (pid_ == 0) return;
  // running() is asked too, so that another listener on the port is not taken for this server once
  // it has died.
  listening_ = test::eventually(
      [&] { return running() && probe_tcp_port("127.0.0.1", port, 0.3) == PortProbe::open; }, std::chrono::seconds(20),
      std::chrono::milliseconds(10));
}

UsersOpenRGBServer::~UsersOpenRGBServer() {
  if (pid_ == 0 || ended_) return;
  ::kill(pid_, SIGTERM);
  if (!test::eventually([&] { return !running(); }, std::chrono::seconds(10), std::chrono::milliseconds(5))) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool UsersOpenRGBServer::running() {
  if (pid_ == 0 || ended_) return false;
  // Any result but 0 means the child was reaped here or cannot be waited for; ended_ then keeps
  // the pid, which the system may reuse, from being signalled.
  if (::waitpid(pid_, nullptr, WNOHANG) != 0) ended_ = true;
  return !ended_;
}

std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& program) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    // An unreadable link, as of a process that just ended, gives an empty path and is skipped.
    if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) != program) continue;
    // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
    std::ifstream stat_file(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // The last parenthesis, as the name may hold one itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    // A process in state Z has ended and only awaits reaping, so it does not count as running.
    if (rest >> state >> ppid && ppid == parent && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

void end_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace brilvane::testing
