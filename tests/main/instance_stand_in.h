#pragma once
// A listening local socket in the place of a running instance's single-instance channel, for tests
// of a second start: it takes the hand-over and reads what the second start sent.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace brilvane::test {

// A listening local socket in the place of the running instance's channel.
class RunningInstanceStandIn {
 public:
  explicit RunningInstanceStandIn(const std::filesystem::path& socket_path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) return;
    path.copy(address.sun_path, path.size());
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 4) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RunningInstanceStandIn() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunningInstanceStandIn(const RunningInstanceStandIn&) = delete;
  RunningInstanceStandIn& operator=(const RunningInstanceStandIn&) = delete;

  bool listening() const { return fd_ >= 0; }

  // Accepts one peer within `limit` and returns everything it sent before it hung up; none when
  // no peer came.
  std::optional<std::string> accept_request(int limit_ms) const {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, limit_ms) != 1) return std::nullopt;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return std::nullopt;
    std::string received;
    char buffer[64];
    pollfd reading{peer, POLLIN, 0};
    while (::poll(&reading, 1, limit_ms) == 1) {
      const ssize_t count = ::read(peer, buffer, sizeof(buffer));
      if (count <= 0) break;
      received.append(buffer, static_cast<size_t>(count));
    }
    ::close(peer);
    return received;
  }

 private:
  int fd_ = -1;
};

}  // namespace brilvane::test
