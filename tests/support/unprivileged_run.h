#pragma once
// Runs a piece of a test as a user whom file permissions bind. The tests run as root here, and
// root reads a file of mode 000 and replaces any file: a test of what an unreadable file does must
// meet one. As root the piece runs in a child process that has become the unprivileged user
// "nobody"; as any other user, in a child process of that user.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace brilvane::test {

struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
};

// Who runs the piece: "nobody" under root, else the user running the test.
inline UnprivilegedUser unprivileged_user() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? UnprivilegedUser{nobody->pw_uid, nobody->pw_gid} : UnprivilegedUser{65534, 65534};
}

// Runs `piece` as unprivileged_user() in a child process and returns the text it returned (an
// exception's message prefixed "threw: "), or none when the child could not run or become that
// user. The piece must not use GoogleTest's assertions: the parent checks what it returns.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& piece) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const UnprivilegedUser user = unprivileged_user();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                             ::setresuid(user.uid, user.uid, user.uid) != 0)) {
      ::_exit(2);
    }
    std::string told;
    try {
      told = piece();
    } catch (const std::exception& error) {
      told = std::string("threw: ") + error.what();
    }
    for (size_t sent = 0; sent < told.size();) {
      const ssize_t n = ::write(channel[1], told.data() + sent, told.size() - sent);
      if (n <= 0) ::_exit(3);
      sent += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    told.append(buffer, static_cast<size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return told;
}

}  // namespace brilvane::test
