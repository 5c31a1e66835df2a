// A second windowed start of the real program while an instance already listens: it hands over
// through the per-user runtime folder, says so in its information box, and ends with exit code 0
// without writing any session state. Runs on the test script's X server; the box is dismissed
// with a key press typed by xdotool.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/required_service.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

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

TEST(ProgramHandOver, SecondStartWakesTheRunningInstanceAndEndsWithoutSessionState) {
  BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const RunningInstanceStandIn instance(runtime / test::INSTANCE_CHANNEL_NAME);
  ASSERT_TRUE(instance.listening());

  test::RunningProgram second({}, {"LOCALAPPDATA=" + home.path().string(),
                                   "XDG_RUNTIME_DIR=" + runtime.path().string(), "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(instance.accept_request(10000), "activate");

  EXPECT_TRUE(test::press_key_in_window(second.pid(), "^Brilvane$", "Return")) << "no information box appeared";

  const auto run = second.wait(std::chrono::seconds(10));
  ASSERT_FALSE(run.timed_out) << "the box did not end the start";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "a handed-over start writes nothing";
}

}  // namespace
}  // namespace brilvane
