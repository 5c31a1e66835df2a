#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "openrgb_test_support.h"
#include "support/eventually.h"
#include "support/required_service.h"
#include "support/silent_loopback_port.h"
#include "support/test_network.h"
#include "transport/host_place_lookup.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using testing::make_test_controller;
using testing::make_test_zone;
using testing::TransportRig;

std::vector<OpenRGBController> one_strip() { return {make_test_controller("Strip", 4, {make_test_zone("Z", 5)})}; }

TEST(OpenRGBTransportSettings, TimeoutFloorAndSwapFlag) {
  for (const auto& [given, stored] : std::vector<std::pair<double, double>>{
           {0.0, 0.2}, {-1.0, 0.2}, {8.0, 8.0}, {NAN, 0.2}}) {
    EXPECT_EQ(OpenRGBTransport(OpenRGBTransportOptions{.connect_timeout_s = given}).connect_timeout_s(), stored);
  }
  struct Case {
    const char* variable;
    std::optional<bool> argument;
    bool expected;
  };
  for (const Case& c : {Case{"1", std::nullopt, true}, Case{"true", std::nullopt, false},
                        Case{" 1", std::nullopt, false}, Case{nullptr, std::nullopt, false},
                        Case{"1", false, false}}) {
    if (c.variable) setenv("QUORVALE_SWAP_RB", c.variable, 1); else unsetenv("QUORVALE_SWAP_RB");
    EXPECT_EQ(OpenRGBTransport(OpenRGBTransportOptions{.swap_rb = c.argument}).swap_rb(), c.expected)
        << (c.variable ? c.variable : "unset");
  }
  unsetenv("QUORVALE_SWAP_RB");
}

TEST(OpenRGBTransportSettings, ReadsTheSettingsSection) {
  const auto defaults = openrgb_options_from_settings(Json::object());
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_EQ(defaults.port, 6742);
  EXPECT_FALSE(defaults.auto_start);
  EXPECT_EQ(defaults.swap_rb, false);
  EXPECT_FALSE(defaults.executable_path);

  const auto read = openrgb_options_from_settings(Json::parse(
      R"({"host":"localhost","port":"6743","auto_start":"yes","swap_rb":1,"executable_path":"bin/openrgb"})"));
  EXPECT_EQ(read.host, "localhost");
  EXPECT_EQ(read.port, 6743);
  EXPECT_TRUE(read.auto_start);
  EXPECT_EQ(read.swap_rb, true);
  EXPECT_EQ(read.executable_path, "bin/openrgb");

  const auto bad = openrgb_options_from_settings(
      Json::parse(R"({"host":"  ","port":70000,"executable_path":42,"auto_start":null})"));
  EXPECT_EQ(bad.host, "127.0.0.1");
  EXPECT_EQ(bad.port, 6742);
  EXPECT_FALSE(bad.executable_path);
  EXPECT_FALSE(bad.auto_start);
}

TEST(OpenRGBTransportConnect, BackoffGrowsCappedAndResetsOnSuccess) {
  TransportRig rig;
  auto transport = rig.make();
  std::vector<double> backoffs;
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(transport->connect(true, true));
    backoffs.push_back(transport->backoff_state().connect_backoff_s);
    EXPECT_DOUBLE_EQ(transport->backoff_state().next_connect_attempt_ts, rig.clock.now() + backoffs.back());
  }
  const double expected[] = {0.5, 0.9, 1.62, 2.916, 5.0, 5.0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(backoffs[static_cast<size_t>(i)], expected[i], 1e-9);

  {
    auto server = rig.serve(one_strip());
    EXPECT_TRUE(transport->connect(true, true));
    EXPECT_TRUE(transport->_connected());
    EXPECT_EQ(transport->backoff_state().connect_backoff_s, 0.0);
    EXPECT_EQ(transport->backoff_state().next_connect_attempt_ts, 0.0);
    transport->disconnect();
    EXPECT_FALSE(transport->_connected());
  }
  EXPECT_FALSE(transport->connect(true, true));
  EXPECT_DOUBLE_EQ(transport->backoff_state().connect_backoff_s, 0.5);
  EXPECT_TRUE(rig.processes.starts.empty());
}

TEST(OpenRGBTransportConnect, UnforcedCallsWaitOutTheWindow) {
  TransportRig rig;
  auto transport = rig.make();
  EXPECT_FALSE(transport->connect());
  auto server = rig.serve(one_strip());
  rig.clock.advance(0.2);
  EXPECT_FALSE(transport->connect()) << "inside the window: no attempt";
  EXPECT_TRUE(server->received().empty());
  EXPECT_TRUE(transport->connect(true, true)) << "forced: attempts at once";
  EXPECT_GT(server->received().size(), 0u);
}

TEST(OpenRGBTransportConnect, ConnectedPathNeitherProbesNorStarts) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  auto server = rig.serve(one_strip());
  auto transport = rig.make(/*auto_start=*/true);
  EXPECT_TRUE(transport->connect());
  EXPECT_EQ(rig.clock.slept(), 0.0) << "port already open: no start, no wait";
  server.reset();
  EXPECT_TRUE(transport->connect(true, true)) << "a held connection is reported without any check";
  EXPECT_TRUE(rig.processes.starts.empty());
}

// The probe tells how long the server has shown no sign of taking requests: from the last probe it
// answered (not from the one now waiting), so a hang shows no later than that time after it began;
// after a time without checks (a stopped output) only from the probe that asks again.
TEST(OpenRGBTransportProbe, AServerIsSilentFromItsLastAnswerUntilItAnswersAgain) {
  TransportRig rig;
  auto server = rig.serve(one_strip());
  auto transport = rig.make();
  ASSERT_TRUE(transport->connect(true, true));
  transport->check_responsive();
  transport->await_probe_answer(5.0);
  EXPECT_EQ(transport->silent_for_s(), 0.0) << "the answer was waited for and taken";

  server->pause_reading(true);
  rig.clock.advance(OpenRGBTransport::PROBE_PERIOD_S);
  transport->check_responsive();  // the next probe, which the hung server leaves unanswered
  rig.clock.advance(1.4);
  transport->check_responsive();
  EXPECT_NEAR(transport->silent_for_s(), OpenRGBTransport::PROBE_PERIOD_S + 1.4, 1e-9)
      << "silent since the answered probe went out";
  transport->await_probe_answer(0.05);
  EXPECT_GT(transport->silent_for_s(), 0.0) << "no answer came";
  EXPECT_TRUE(transport->_connected());

  server->pause_reading(false);
  transport->await_probe_answer(5.0);
  EXPECT_EQ(transport->silent_for_s(), 0.0);
  rig.clock.advance(10.0);
  transport->check_responsive();
  EXPECT_LE(transport->silent_for_s(), OpenRGBTransport::PROBE_PERIOD_S) << "the time without checks counted";
  transport->await_probe_answer(5.0);
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_PROTOCOL_VERSION), 4u) << "the connection's own request and three probes";
}

// With the shipped settings (auto_start on) and no server program installed, nothing was started,
// so there is no port to wait for: the attempt fails at once.
TEST(OpenRGBTransportConnect, ClosedPortWithoutProgramDoesNotWait) {
  TransportRig rig;
  auto transport = rig.make(/*auto_start=*/true);
  EXPECT_FALSE(transport->connect());
  EXPECT_TRUE(rig.processes.starts.empty());
  EXPECT_EQ(rig.clock.slept(), 0.0);
  ASSERT_EQ(rig.lines().size(), 1u) << "one clear line";
  const std::string line = rig.lines()[0];
  EXPECT_NE(line.find("no usable OpenRGB server at 127.0.0.1:" + std::to_string(rig.port)), std::string::npos) << line;
  EXPECT_NE(line.find("no OpenRGB server program was found to start"), std::string::npos) << line;
  EXPECT_FALSE(transport->connect(true, true));
  EXPECT_EQ(rig.lines().size(), 1u) << "the same failure again is not repeated";

  TransportRig quiet;
  auto no_start = quiet.make(/*auto_start=*/true);
  EXPECT_FALSE(no_start->connect(/*allow_auto_start=*/false, true));
  EXPECT_EQ(quiet.clock.slept(), 0.0);
}

TEST(OpenRGBTransportStart, StartsTheServerHiddenAndConnects) {
  TransportRig rig;
  const auto exe = rig.app_folder.write_file("third_party/OpenRGB/release/openrgb");
  std::unique_ptr<testing::OpenRGBSdkServer> server;
  rig.processes.on_start = [&](const ProcessStartRequest&) { server = rig.serve(one_strip()); };
  unsetenv("QT_LOGGING_RULES");
  auto transport = rig.make(/*auto_start=*/true);
  EXPECT_TRUE(transport->connect());
  ASSERT_EQ(rig.processes.starts.size(), 1u);
  const auto& start = rig.processes.starts[0];
  EXPECT_EQ(start.executable, exe);
  EXPECT_THAT(start.arguments,
              ElementsAre("--server", "--server-port", std::to_string(rig.port), "--server-host", "127.0.0.1"));
  EXPECT_EQ(start.working_directory, exe.parent_path());
  EXPECT_TRUE(start.discard_output);
  EXPECT_THAT(start.environment, ::testing::Contains("QT_LOGGING_RULES=qt.qpa.*=false"));
  EXPECT_EQ(transport->backoff_state().server_start_backoff_s, 0.0);

  setenv("QT_LOGGING_RULES", "a.b=true", 1);
  transport->disconnect();
  server.reset();
  rig.processes.exit_children();
  EXPECT_TRUE(transport->connect(true, true));
  EXPECT_THAT(rig.processes.starts.back().environment, ::testing::Contains("QT_LOGGING_RULES=a.b=true"));
  EXPECT_THAT(rig.processes.starts.back().environment,
              ::testing::Not(::testing::Contains("QT_LOGGING_RULES=qt.qpa.*=false")));
  unsetenv("QT_LOGGING_RULES");
}

TEST(OpenRGBTransportStart, ServerThatExitsGetsOneForcedRestartThenBacksOff) {
  TransportRig rig;
  const auto bundled = std::filesystem::canonical(rig.app_folder.write_file("third_party/OpenRGB/openrgb"));
  rig.processes.children_exit_at_once = true;
  rig.processes.table = {
      {11, 1000, "openrgb", "openrgb", bundled},                  // the program this transport starts
      {12, 0, "openrgb", "openrgb", bundled},                     // another user's: left alone
      {13, 1000, "bash", "bash", "/usr/bin/bash"},                // not a server
      {14, 1000, "openrgb", "openrgb", "/usr/bin/openrgb"},       // the user's own OpenRGB: left alone
      {15, 1000, "AppRun", "OpenRGB-x86_64.AppImage", "/tmp/.mount_OpenRGB/AppRun"},  // likewise
      {16, 1000, "openrgb", "openrgb", ""},                       // image hidden from us: left alone
  };
  auto transport = rig.make(true);

  transport->_try_start_server();
  EXPECT_EQ(rig.processes.starts.size(), 2u) << "first launch and the forced restart";
  EXPECT_THAT(rig.processes.ended, UnorderedElementsAre(11)) << "only the bundled server this program starts";
  EXPECT_EQ(transport->backoff_state().server_start_backoff_s, 1.0);
  EXPECT_TRUE(transport->backoff_state().force_restart_attempted);

  std::vector<double> series;
  for (int i = 0; i < 7; ++i) {
    const size_t before = rig.processes.starts.size();
    transport->_try_start_server();
    EXPECT_EQ(rig.processes.starts.size(), before) << "inside the window nothing happens";
    rig.clock.advance(transport->backoff_state().server_start_backoff_s);
    transport->_try_start_server();
    EXPECT_EQ(rig.processes.starts.size(), before + 1);
    series.push_back(transport->backoff_state().server_start_backoff_s);
  }
  EXPECT_THAT(series, ElementsAre(2.0, 4.0, 8.0, 16.0, 32.0, 60.0, 60.0));
  EXPECT_EQ(rig.processes.ended.size(), 1u) << "no second kill in the same failure series";

  // A start that ends with the port open closes the series.
  std::unique_ptr<testing::OpenRGBSdkServer> server;
  rig.processes.on_start = [&](const ProcessStartRequest&) { server = rig.serve(one_strip()); };
  rig.clock.advance(60.0);
  transport->_try_start_server();
  EXPECT_FALSE(transport->backoff_state().force_restart_attempted);
  EXPECT_EQ(transport->backoff_state().server_start_backoff_s, 0.0);
}

TEST(OpenRGBTransportStart, StillRunningServerIsNotLaunchedTwice) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  auto transport = rig.make(true);
  transport->_try_start_server();  // never listens: times out, restarts once, times out again
  EXPECT_EQ(rig.processes.starts.size(), 2u);
  EXPECT_NEAR(rig.clock.slept(), 16.0, 0.2);
  rig.clock.advance(5.0);
  transport->_try_start_server();
  EXPECT_EQ(rig.processes.starts.size(), 2u) << "its own server still runs";
  rig.processes.exit_children();
  transport->_try_start_server();
  EXPECT_EQ(rig.processes.starts.size(), 3u);
}

// Once counted, a server the user closes again is not started behind their back: each allowance
// gives one start (with its forced restart), however often the back-off comes due.
TEST(OpenRGBTransportStart, CountedStartsLaunchNoMoreThanAllowed) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  rig.processes.children_exit_at_once = true;
  auto transport = rig.make(true);
  transport->set_server_starts_left(1);
  transport->_try_start_server();
  EXPECT_EQ(rig.processes.starts.size(), 2u) << "the start and its forced restart";
  for (int i = 0; i < 4; ++i) {
    rig.clock.advance(60.0);
    transport->_try_start_server();
    EXPECT_TRUE(transport->connect(/*allow_auto_start=*/true, /*force=*/true) == false);
  }
  EXPECT_EQ(rig.processes.starts.size(), 2u) << "started again after the allowance was used";
  transport->set_server_starts_left(1);
  rig.clock.advance(60.0);
  transport->_try_start_server();
  EXPECT_EQ(rig.processes.starts.size(), 3u) << "a new allowance starts it once more";
}

TEST(OpenRGBTransportStart, UnlaunchableProgramBacksOffFromThreeSeconds) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb", "x", std::filesystem::perms::owner_read);
  auto transport = rig.make(true);
  std::vector<double> series;
  for (int i = 0; i < 3; ++i) {
    transport->_try_start_server();
    series.push_back(transport->backoff_state().server_start_backoff_s);
    rig.clock.advance(series.back());
  }
  EXPECT_THAT(series, ElementsAre(3.0, 6.0, 12.0));
  EXPECT_EQ(transport->last_launchability_reason(), "exe_not_executable");
  EXPECT_TRUE(rig.processes.starts.empty());
}

// A program planted where others can write (here: a world-writable third_party folder) is never
// started, not even by the forced restart; the refusal is said once.
TEST(OpenRGBTransportStart, ProgramInAFolderOthersCanWriteIsNotStarted) {
  TransportRig rig;
  const auto exe = rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  std::filesystem::permissions(rig.app_folder.path() / "third_party", std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  auto transport = rig.make(/*auto_start=*/true);
  EXPECT_FALSE(transport->connect());
  rig.clock.advance(10.0);
  EXPECT_FALSE(transport->connect());
  EXPECT_TRUE(rig.processes.starts.empty());
  EXPECT_EQ(transport->last_launchability_reason(), "exe_unsafe_location");
  const auto lines = rig.lines();
  EXPECT_EQ(rig.clock.slept(), 0.0) << "nothing started, nothing waited for";
  const std::string refusal = "[openrgb] not starting the OpenRGB server " + exe.string() + ": " +
                              (rig.app_folder.path() / "third_party").string() + " is writable by other users";
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(refusal)) << lines[0];
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(refusal); }),
            1);
}

// A transport allowed to start the server program of its application folder for `host` (its name
// looked up through `lookup`), beside the user's own server of that program (process 11). The
// programs it starts end at once.
std::unique_ptr<OpenRGBTransport> beside_the_users_server(TransportRig& rig, const std::string& host,
                                                          NameLookup lookup) {
  rig.host = host;
  rig.name_lookup = std::move(lookup);
  const auto exe = std::filesystem::canonical(rig.app_folder.write_file("third_party/OpenRGB/openrgb"));
  rig.processes.children_exit_at_once = true;
  rig.processes.table = {{11, 1000, "openrgb", "openrgb", exe}};
  return rig.make(/*auto_start=*/true);
}

// A server started here is reached only through this machine's addresses: for a host whose name
// has no address or was not looked up, no server program is started, and none of the user's
// processes of that program is ended (no forced restart), neither by a connection that may start
// one nor by a start asked for directly nor by a discovery.
TEST(OpenRGBTransportStart, NothingIsStartedOrEndedForAHostNameNotLookedUp) {
  const auto failing = [](auto error) {
    return NameLookup([error](const std::string&, int) -> std::vector<ResolvedAddress> { throw error; });
  };
  const struct {
    const char* name;
    std::string host;
    NameLookup lookup;
    HostPlace place;
  } cases[] = {
      {"a name that does not exist", "no-such-host.invalid", failing(NameNotFound("resolve: Name or service not known")),
       HostPlace::name_not_found},
      {"a name the name server did not answer for", "openrgb-pc.example",
       failing(NameLookupUnanswered("resolve: Temporary failure in name resolution")), HostPlace::lookup_unanswered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransportRig rig;
    auto transport = beside_the_users_server(rig, c.host, c.lookup);
    EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
    EXPECT_EQ(transport->_try_start_server(), c.place);
    EXPECT_TRUE(transport->discover_devices().empty());
    EXPECT_TRUE(rig.processes.starts.empty()) << "a server was started";
    EXPECT_TRUE(rig.processes.ended.empty()) << "the user's server was ended";
    EXPECT_EQ(rig.clock.slept(), 0.0) << "a server that was never started was waited for";
  }
}

// The same for another machine, down (its port truly refuses) or named: the test's own network
// holds it, so nothing is sent off this machine.
TEST(OpenRGBTransportStart, NothingIsStartedOrEndedForAnotherMachine) {
  const testing::TestNetwork network;
  BRILVANE_NEEDS_SERVICE(!network.unavailable().empty(), network.unavailable());
  const struct {
    const char* name;
    std::string host;
    NameLookup lookup;
  } cases[] = {
      {"another machine's address", testing::TestNetwork::OTHER_MACHINE, {}},
      {"a name of another machine", "openrgb-pc.example",
       [](const std::string&, int port) { return look_up_host(testing::TestNetwork::OTHER_MACHINE, port); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransportRig rig;
    auto transport = beside_the_users_server(rig, c.host, c.lookup);
    EXPECT_EQ(transport->_probe_port(), PortProbe::closed) << "the other machine refuses";
    EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
    EXPECT_EQ(transport->_try_start_server(), HostPlace::other_machine);
    EXPECT_TRUE(transport->discover_devices().empty());
    EXPECT_TRUE(rig.processes.starts.empty()) << "a server was started";
    EXPECT_TRUE(rig.processes.ended.empty()) << "the user's server was ended";
    EXPECT_EQ(rig.clock.slept(), 0.0) << "a server that was never started was waited for";
  }
}

// Only a port that refused is worth a start: one that neither takes nor refuses the connection
// (a firewall that drops it, a server that hangs) gets none, and the line says why.
TEST(OpenRGBTransportStart, APortThatGivesNoAnswerGetsNoStart) {
  const testing::SilentLoopbackPort silent;
  TransportRig rig;
  rig.port = silent.port();
  auto transport = beside_the_users_server(rig, "127.0.0.1", {});
  EXPECT_EQ(transport->_probe_port(), PortProbe::no_answer);
  EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
  EXPECT_TRUE(rig.processes.starts.empty()) << "a server was started";
  EXPECT_TRUE(rig.processes.ended.empty()) << "the user's server was ended";
  const auto lines = rig.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("the port neither took nor refused the connection: no server is started for it"),
            std::string::npos)
      << lines[0];
}

// For a host of this machine, a name looked up to one of its addresses included, the server is
// started as it always was, with its one forced restart, told to listen where the transport
// connects: at the host's address.
TEST(OpenRGBTransportStart, AHostOfThisMachineGetsItsStartAndItsForcedRestart) {
  const struct {
    const char* name;
    std::string host;
    NameLookup lookup;
    std::string listens_at;
  } cases[] = {
      {"the loopback address", "127.0.0.1", {}, "127.0.0.1"},
      {"a name of the loopback address", "openrgb-pc.example",
       [](const std::string&, int port) { return look_up_host("127.0.0.1", port); }, "127.0.0.1"},
      {"the IPv6 loopback address", "::1", {}, "::1"},
      {"a name of the IPv6 loopback address", "openrgb-pc.example",
       [](const std::string&, int port) { return look_up_host("::1", port); }, "::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransportRig rig;
    auto transport = beside_the_users_server(rig, c.host, c.lookup);
    EXPECT_EQ(transport->_try_start_server(), HostPlace::this_machine);
    ASSERT_EQ(rig.processes.starts.size(), 2u) << "the start and its forced restart";
    for (const auto& start : rig.processes.starts) {
      EXPECT_THAT(start.arguments, ElementsAre("--server", "--server-port", std::to_string(rig.port), "--server-host",
                                               c.listens_at));
    }
    EXPECT_THAT(rig.processes.ended, ElementsAre(11));
  }
}

// The user's own server answers on the port at another address of this machine than the host
// names: nothing is started beside it (it would drive the same devices, and its forced restart
// would end the user's), nothing is ended, and the line names where the server answers and what
// to set.
TEST(OpenRGBTransportStart, AServerThatAnswersElsewhereOnThisMachineGetsNothingStartedNorEnded) {
  struct Case {
    std::string name;
    std::string host;
    NameLookup lookup;
  };
  std::vector<Case> cases = {
      {"the IPv6 loopback address", "::1", {}},
      {"another loopback address", "127.0.0.2", {}},
      {"the IPv6 unspecified address", "::", {}},
      {"a name of the IPv6 loopback address", "openrgb-pc.example",
       [](const std::string&, int port) { return look_up_host("::1", port); }},
  };
  // This machine's own interface address, where it has one.
  for (const std::string& address : this_machine_addresses()) {
    if (address != "127.0.0.1" && address != "::1" && address.find('%') == std::string::npos) {
      cases.push_back({"this machine's interface address " + address, address, {}});
      break;
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransportRig rig;
    const auto users = rig.serve(one_strip());  // on 127.0.0.1
    auto transport = beside_the_users_server(rig, c.host, c.lookup);
    EXPECT_EQ(transport->_probe_port(), PortProbe::closed);
    EXPECT_EQ(transport->_server_elsewhere(), "127.0.0.1");
    EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
    EXPECT_EQ(transport->_try_start_server(), HostPlace::this_machine);
    EXPECT_TRUE(rig.processes.starts.empty()) << "a server was started beside the user's";
    EXPECT_TRUE(rig.processes.ended.empty()) << "the user's server was ended";
    const auto lines = rig.lines();
    ASSERT_FALSE(lines.empty());
    const std::string told = "an OpenRGB server answers on this machine at 127.0.0.1:" + std::to_string(rig.port) +
                             ": set openrgb.host to 127.0.0.1";
    EXPECT_NE(lines[0].find(told), std::string::npos) << lines[0];
  }
}

// The user's server elsewhere is asked only where a start is due: the start it keeps from
// happening is used up and backs off, so the attempts that follow (one every few seconds while no
// server is seen) do not connect to it again and again.
TEST(OpenRGBTransportStart, AServerElsewhereIsAskedOnlyWhereAStartIsDue) {
  TransportRig rig;
  const auto users = rig.serve(one_strip());  // on 127.0.0.1
  auto transport = beside_the_users_server(rig, "::1", {});
  transport->set_server_starts_left(1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
    rig.clock.advance(2.0);
  }
  EXPECT_EQ(users->connections_accepted(), 1u) << "the user's server was asked at every attempt";
  EXPECT_TRUE(rig.processes.starts.empty());
  for (const std::string& line : rig.lines()) {
    EXPECT_NE(line.find("answers on this machine at 127.0.0.1:"), std::string::npos) << "where it answers is named still: " << line;
  }
  transport->set_server_starts_left(1);  // a new output start or scan asks once more
  EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
  EXPECT_EQ(users->connections_accepted(), 2u);
}

// A server that answers on the port at another address of this machine by the time the started
// one is given up (the user's, come up meanwhile, or the started one listening where it chose) is
// never ended by the forced restart, which is left out.
TEST(OpenRGBTransportStart, TheForcedRestartEndsNothingWhileAServerAnswersOnThisMachine) {
  TransportRig rig;
  auto transport = beside_the_users_server(rig, "127.0.0.1", {});
  rig.processes.children_exit_at_once = false;
  std::unique_ptr<testing::OpenRGBSdkServer> elsewhere;
  rig.processes.on_start = [&](const ProcessStartRequest&) {
    elsewhere = std::make_unique<testing::OpenRGBSdkServer>(
        testing::OpenRGBSdkServer::Config{.controllers = one_strip(), .port = rig.port, .host = "::1"});
  };
  EXPECT_EQ(transport->_try_start_server(), HostPlace::this_machine);
  EXPECT_EQ(rig.processes.starts.size(), 1u) << "no forced restart";
  EXPECT_TRUE(rig.processes.ended.empty()) << "a server that answers was ended";
  EXPECT_EQ(transport->backoff_state().server_start_backoff_s, 1.0);
  EXPECT_FALSE(transport->connect(/*allow_auto_start=*/true, /*force=*/true));
  EXPECT_EQ(rig.processes.starts.size(), 1u) << "the start's own server still runs";
}

TEST(OpenRGBTransportStart, FailedLaunchBacksOffFromOneSecond) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  rig.processes.refuse_start = true;
  auto transport = rig.make(true);
  transport->_try_start_server();
  EXPECT_EQ(transport->backoff_state().server_start_backoff_s, 1.0);
  EXPECT_EQ(rig.processes.starts.size(), 1u);
}

}  // namespace
}  // namespace brilvane
