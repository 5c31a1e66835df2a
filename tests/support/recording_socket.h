#pragma once
// A sound server of another user's that keeps what clients send it: a listening unix socket made
// and served by a child process that has become the unprivileged user (unprivileged_run.h). From
// each connection it takes the first packet of the sound server's native protocol (a 20-byte
// header whose first four bytes give the length that follows), appends it to a file beside the
// socket and then closes the connection, so the client fails at once. The file is written before
// the close: once the client has seen its connection fail, what it sent is in `heard()`. For
// tests that run as root; the child is stopped by its pid at the end.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane::test {

class RecordingSocket {
 public:
  // Listens at `socket` (its folder must exist and be the user's) and keeps what it hears in
  // `record`, a file it makes in the same folder.
  RecordingSocket(const std::filesystem::path& socket, const std::filesystem::path& record) : record_(record) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
    const UnprivilegedUser user = unprivileged_user();
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("no fork");
    if (child_ == 0) {
      ::close(ready[0]);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                               ::setresuid(user.uid, user.uid, user.uid) != 0))
        ::_exit(2);
      serve(socket, record, ready[1]);
      ::_exit(3);
    }
    ::close(ready[1]);
    char listening = 0;
    const bool up = ::read(ready[0], &listening, 1) == 1;
    ::close(ready[0]);
    if (!up) {
      stop();
      throw std::runtime_error("the recording socket did not come up at " + socket.string());
    }
  }
  ~RecordingSocket() { stop(); }
  RecordingSocket(const RecordingSocket&) = delete;
  RecordingSocket& operator=(const RecordingSocket&) = delete;

  // Everything heard so far.
  std::string heard() const { return std::filesystem::exists(record_) ? read_bytes(record_) : std::string(); }

 private:
  static void serve(const std::filesystem::path& path, const std::filesystem::path& record, int ready) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || path.string().size() >= sizeof address.sun_path) return;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::write(ready, "1", 1) != 1)
      return;
    ::close(ready);
    for (;;) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      std::string packet;
      char buffer[4096];
      for (size_t wanted = 20; packet.size() < wanted && packet.size() < 65536;) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        packet.append(buffer, static_cast<size_t>(n));
        if (packet.size() >= 4) {
          const auto byte = [&packet](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(packet[i])); };
          wanted = 20 + (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
        }
      }
      const int kept = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (kept >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(kept, packet.data(), packet.size());
        ::close(kept);
      }
      ::close(connection);
    }
  }

  void stop() noexcept {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
  }

  std::filesystem::path record_;
  pid_t child_ = -1;
};

}  // namespace brilvane::test
