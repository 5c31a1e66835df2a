// The OpenRGB server is started, and server processes ended, only for a host of this machine, with
// real processes: the user's own server (the project's test server) listens on 127.0.0.1, and the
// settings name that same program as the server program, with server starts allowed. For a host
// that is another machine, a name that does not exist or one the name server does not answer for,
// neither the output's start nor the repair starts a server or ends the user's, and the repair
// says why. For 127.0.0.1 the repair starts a server where nothing listens, and a start that
// fails still gets its one forced restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "support/app_controller_peer.h"
#include "support/closed_loopback_port.h"
#include "support/eventually.h"
#include "support/held_name_lookup.h"
#include "support/openrgb_server_process.h"

namespace brilvane {
namespace {

using ::testing::Contains;
using testing::HeldNameLookup;
using testing::OpenRGBServerProgram;
using testing::UsersOpenRGBServer;

constexpr const char* TEST_SERVER = BRILVANE_OPENRGB_TEST_SERVER;
constexpr const char* STARTING = "[openrgb] starting server: ";

// The transport's report lines, from whichever thread writes them.
class Lines {
 public:
  std::function<void(const std::string&)> sink() {
    return [state = state_](const std::string& line) {
      std::lock_guard lock(state->mutex);
      state->lines.push_back(line);
    };
  }
  size_t starts() const {
    std::lock_guard lock(state_->mutex);
    return std::count_if(state_->lines.begin(), state_->lines.end(),
                         [](const std::string& line) { return line.starts_with(STARTING); });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Ends, at the end of a test, every server program a controller of this process started.
struct StartedServersEnded {
  const OpenRGBServerProgram& program;
  ~StartedServersEnded() {
    for (const pid_t pid : testing::children_running(::getpid(), program.program())) {
      if (std::find(kept.begin(), kept.end(), pid) == kept.end()) testing::end_and_reap(pid);
    }
  }
  std::vector<pid_t> kept;  // the user's own servers, ended by their owners
};

Json openrgb_settings(const std::string& host, int port, const OpenRGBServerProgram& program) {
  return {{"openrgb", {{"host", host}, {"port", port}, {"auto_start", true}, {"executable_path", program.path().string()}}}};
}

constexpr OpenRGBClientTimeouts SHORT_SEARCH{1.0, 0.5, 2.0, 2.0};

// A controller of real processes whose settings name `host`:`port` and the server program, its
// OpenRGB lines going to `lines`.
testing::TestController controller_for(const std::string& host, int port, const OpenRGBServerProgram& program,
                                       Lines& lines, NameLookup lookup = {}) {
  return make_test_controller({.settings = openrgb_settings(host, port, program),
                               .clock = make_steady_clock(),
                               .openrgb_timeouts = SHORT_SEARCH,
                               .openrgb_log = lines.sink(),
                               .openrgb_name_lookup = std::move(lookup),
                               .system_processes = true});
}

TEST(AppControllerOpenRGBHost, NoServerIsStartedOrEndedForAHostThatIsNotThisMachine) {
  const auto no_such_name = [](const std::string& host, int) -> std::vector<ResolvedAddress> {
    throw NameNotFound("resolve " + host + ": Name or service not known");
  };
  const HeldNameLookup silent_name_server;
  const testing::ReleasedAtEnd release_at_end{silent_name_server};
  const struct {
    const char* name;
    std::string host;
    NameLookup lookup;
    std::string why;
  } cases[] = {
      {"another machine, which is down", "192.0.2.1", {},
       "OpenRGB server not started: 192.0.2.1 is another machine; a server is started only for a host of this "
       "machine"},
      {"a name that does not exist", "no-such-host.invalid", no_such_name,
       "OpenRGB server not started: the host name no-such-host.invalid does not exist"},
      {"a name the name server does not answer for", "openrgb-pc.example", silent_name_server.lookup(),
       "OpenRGB server not started: the name server did not answer for openrgb-pc.example"},
  };
  const OpenRGBServerProgram program(TEST_SERVER);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ClosedLoopbackPort held;
    const int port = held.port();
    held.release();
    UsersOpenRGBServer users(TEST_SERVER, port);
    ASSERT_TRUE(users.listening()) << "the user's server did not come up";
    StartedServersEnded cleanup{program, {users.pid()}};
    Lines lines;
    auto controller = controller_for(c.host, port, program, lines, c.lookup);
    // The output's start looks for the devices, and may start the server once.
    controller->start();
    controller->stop();
    const EnvRepairResult repaired = controller->repair_environment();
    EXPECT_THAT(repaired.errors, Contains(c.why));
    EXPECT_TRUE(repaired.actions.empty()) << repaired.actions[0];
    EXPECT_EQ(lines.starts(), 0u) << "a server program was started";
    EXPECT_TRUE(users.running()) << "the user's server was ended";
    EXPECT_EQ(testing::children_running(::getpid(), program.program()), std::vector<pid_t>{users.pid()});
  }
}

// 127.0.0.1 with nothing listening: the repair starts the server program, which then answers. A
// start whose server cannot take the port (another socket holds it) ends the processes of that
// program once, the user's other server of it included, and starts it once more, as always.
TEST(AppControllerOpenRGBHost, AHostOfThisMachineGetsAServerStartAndItsForcedRestart) {
  // A copy of its own: the forced restart ends every process of the program it starts.
  const OpenRGBServerProgram program(TEST_SERVER, /*own_copy=*/true);
  {
    SCOPED_TRACE("nothing listens");
    testing::ClosedLoopbackPort held;
    StartedServersEnded cleanup{program};
    Lines lines;
    auto controller = controller_for("127.0.0.1", held.port(), program, lines);
    held.release();
    const EnvRepairResult repaired = controller->repair_environment();
    EXPECT_THAT(repaired.actions, Contains("OpenRGB server started"));
    EXPECT_TRUE(repaired.report.openrgb_sdk_listening);
    EXPECT_TRUE(repaired.report.openrgb_connected);
    EXPECT_EQ(lines.starts(), 1u);
    EXPECT_EQ(testing::children_running(::getpid(), program.program()).size(), 1u);
  }
  {
    SCOPED_TRACE("the port is held");
    testing::ClosedLoopbackPort elsewhere;
    const int other_port = elsewhere.port();
    elsewhere.release();
    UsersOpenRGBServer users(program.program(), other_port);
    ASSERT_TRUE(users.listening()) << "the user's server did not come up";
    StartedServersEnded cleanup{program, {users.pid()}};
    const testing::ClosedLoopbackPort held;  // bound and never listening: the server cannot take it
    Lines lines;
    auto controller = controller_for("127.0.0.1", held.port(), program, lines);
    const EnvRepairResult repaired = controller->repair_environment();
    EXPECT_THAT(repaired.errors, Contains("OpenRGB server did not start"));
    EXPECT_EQ(lines.starts(), 2u) << "the start and its forced restart";
    EXPECT_TRUE(test::eventually([&] { return !users.running(); }, std::chrono::seconds(10)))
        << "the forced restart left the program's processes running";
  }
}

}  // namespace
}  // namespace brilvane
