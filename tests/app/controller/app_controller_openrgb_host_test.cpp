// The OpenRGB server is started, and server processes ended, only for a host of this machine, with
// real processes: the user's own server (the project's test server) listens on 127.0.0.1, and the
// settings name that same program as the server program, with server starts allowed. For a host
// that is another machine, a name that does not exist or one the name server does not answer for,
// neither the output's start nor the repair starts a server or ends the user's, and the repair
// says why. Nor for another address of this machine than the one the user's server listens at:
// the repair names where it listens and what to set. Where nothing listens on this machine, the
// repair starts a server that listens at the host's address, and a start that fails still gets
// its one forced restart. A server that takes connections and never answers is told of, and
// ended by nothing. "Another machine" is the far end of the test's own network, so nothing is
// sent off this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "support/app_controller_peer.h"
#include "support/closed_loopback_port.h"
#include "support/eventually.h"
#include "support/held_name_lookup.h"
#include "support/openrgb_server_process.h"
#include "support/required_service.h"
#include "support/test_network.h"

namespace brilvane {
namespace {

using ::testing::Contains;
using testing::HeldNameLookup;
using testing::OpenRGBServerProgram;
using testing::TestNetwork;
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
  const TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  const std::string other_machine = TestNetwork::OTHER_MACHINE;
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
      {"another machine, which refuses", other_machine, {},
       "OpenRGB server not started: " + other_machine +
           " is another machine; a server is started only for a host of this machine"},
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

// The user's healthy server listens on 127.0.0.1 and the host names another address of this
// machine: neither the start nor the repair starts a server beside it or ends it, and the repair
// says where it listens and what to set. Where the host reaches it as it is (0.0.0.0, a name of
// 127.0.0.1), the program connects to it and the repair says it answers.
TEST(AppControllerOpenRGBHost, TheUsersServerAtAnotherAddressOfThisMachineIsNeverEndedAndIsNamed) {
  const TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  const struct {
    const char* name;
    std::string host;
    bool reached;  // the host reaches the user's server as it is
  } cases[] = {
      {"the IPv6 loopback address", "::1", false},
      {"another loopback address", "127.0.0.2", false},
      {"this machine's interface address", TestNetwork::THIS_MACHINE, false},
      {"the IPv6 unspecified address", "::", false},
      {"the IPv4 unspecified address", "0.0.0.0", true},
      {"localhost", "localhost", true},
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
    auto controller = controller_for(c.host, port, program, lines);
    controller->start();
    controller->stop();
    const EnvRepairResult repaired = controller->repair_environment();
    if (c.reached) {
      EXPECT_THAT(repaired.actions,
                  Contains("nothing to start: connected to the OpenRGB server at " + c.host + ":" + std::to_string(port)));
      EXPECT_TRUE(repaired.report.openrgb_connected);
    } else {
      EXPECT_THAT(repaired.errors, Contains("OpenRGB server not started: an OpenRGB server answers on this machine at "
                                            "127.0.0.1:" + std::to_string(port) + ", not at " + c.host +
                                            "; set openrgb.host to 127.0.0.1"));
      EXPECT_EQ(repaired.report.openrgb_server_elsewhere, "127.0.0.1");
    }
    EXPECT_EQ(lines.starts(), 0u) << "a server program was started";
    EXPECT_TRUE(users.running()) << "the user's server was ended";
    EXPECT_EQ(testing::children_running(::getpid(), program.program()), std::vector<pid_t>{users.pid()});
  }
}

// Nothing listens on this machine: the repair starts the server program, which listens where the
// program connects, the host's own address, and answers there.
TEST(AppControllerOpenRGBHost, AServerStartedForAHostOfThisMachineListensAtItsAddress) {
  const TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  const OpenRGBServerProgram program(TEST_SERVER, /*own_copy=*/true);
  for (const std::string host : {"::1", "127.0.0.2", TestNetwork::THIS_MACHINE, "::", "0.0.0.0"}) {
    SCOPED_TRACE(host);
    testing::ClosedLoopbackPort held;
    StartedServersEnded cleanup{program};
    Lines lines;
    auto controller = controller_for(host, held.port(), program, lines);
    held.release();
    const EnvRepairResult repaired = controller->repair_environment();
    EXPECT_THAT(repaired.actions, Contains("OpenRGB server started"));
    EXPECT_TRUE(repaired.report.openrgb_connected);
    EXPECT_EQ(lines.starts(), 1u) << "no forced restart";
    EXPECT_EQ(testing::children_running(::getpid(), program.program()).size(), 1u);
  }
}

// The user's server takes connections and never answers (stopped): the repair starts nothing,
// ends nothing, and says so.
TEST(AppControllerOpenRGBHost, ARepairBesideAServerThatDoesNotAnswerSaysSo) {
  testing::ClosedLoopbackPort held;
  const int port = held.port();
  held.release();
  UsersOpenRGBServer users(TEST_SERVER, port);
  ASSERT_TRUE(users.listening()) << "the user's server did not come up";
  const OpenRGBServerProgram program(TEST_SERVER);
  StartedServersEnded cleanup{program, {users.pid()}};
  ASSERT_EQ(::kill(users.pid(), SIGSTOP), 0);
  const struct Continued {
    pid_t pid;
    ~Continued() { ::kill(pid, SIGCONT); }
  } continued{users.pid()};
  Lines lines;
  auto controller = controller_for("127.0.0.1", port, program, lines);
  const EnvRepairResult repaired = controller->repair_environment();
  EXPECT_THAT(repaired.errors, Contains("OpenRGB server at 127.0.0.1:" + std::to_string(port) +
                                        " takes connections but does not answer; nothing was started or ended"));
  EXPECT_EQ(lines.starts(), 0u) << "a server program was started";
  EXPECT_TRUE(users.running()) << "the user's server was ended";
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
