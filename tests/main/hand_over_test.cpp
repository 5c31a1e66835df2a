// A second windowed start of the real program while an instance already listens: it hands over
// through the per-user runtime folder, says so in its information box, and ends with exit code 0
// without writing any session state; a termination before the hand-over ends it without the box.
// Runs on the test script's X server; the box is dismissed with a key press typed by xdotool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "main/instance_stand_in.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/private_x_server.h"
#include "support/required_service.h"
#include "support/temp_folder.h"
#include "support/x11_client.h"

namespace brilvane {
namespace {

TEST(ProgramHandOver, SecondStartWakesTheRunningInstanceAndEndsWithoutSessionState) {
  BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const test::RunningInstanceStandIn instance(runtime / test::INSTANCE_CHANNEL_NAME);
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

// Whether process `pid` has a handler of its own for `signal` (its SigCgt mask in /proc).
bool catches(pid_t pid, int signal) {
  const std::string status = test::read_bytes("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (signal - 1)) & 1u;
}

// Counts the top-level windows mapped on its X server from its making on: a box that opens, be it
// for a moment only, is mapped (no window manager stands between).
class MappedWindows {
 public:
  explicit MappedWindows(const std::string& display) : client_(display) {
    if (!client_.connected()) return;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(client_.handle(), client_.root(), XCB_CW_EVENT_MASK, &mask);
    client_.sync();
  }
  bool watching() const { return client_.connected(); }
  int count() {
    free(xcb_get_input_focus_reply(client_.handle(), xcb_get_input_focus(client_.handle()), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(client_.handle())) {
      mapped_ += (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      free(event);
    }
    return mapped_;
  }

 private:
  testing::X11Client client_;
  int mapped_ = 0;
};

// A termination that comes before the start has handed over to the running instance ends the start
// once it has: with 143, and without the box that would tell the user of the hand-over (a box of the
// start, which none opens after such a signal, not even for a moment). The running instance has just
// taken the channel's lock and listens a moment later, as a second start meets it.
TEST(ProgramHandOver, ATerminationBeforeTheHandOverEndsTheStartWithoutItsBox) {
  BRILVANE_NEEDS_SERVICE(!testing::PrivateXServer::missing_program().empty(), testing::PrivateXServer::missing_program());
  const testing::PrivateXServer screen(800, 600);
  ASSERT_EQ(screen.unavailable(), "");
  MappedWindows mapped(screen.display());
  ASSERT_TRUE(mapped.watching());
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const std::filesystem::path channel = runtime / test::INSTANCE_CHANNEL_NAME;
  const int lock = ::open((channel.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  test::RunningProgram second({}, {"LOCALAPPDATA=" + home.path().string(), "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                   "QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen.display()});
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(test::eventually([&] { return catches(second.pid(), SIGTERM); }, std::chrono::seconds(20)))
      << "the start never took the termination signal";
  second.send_signal(SIGTERM);
  const test::RunningInstanceStandIn instance(channel);
  ASSERT_TRUE(instance.listening());
  EXPECT_EQ(instance.accept_request(10000), "activate") << "the start did not hand over";

  const auto run = second.wait(std::chrono::seconds(20));
  ::close(lock);
  ASSERT_FALSE(run.timed_out) << "the start waited for its box";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_EQ(mapped.count(), 0) << "a box opened after the signal";
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace brilvane
