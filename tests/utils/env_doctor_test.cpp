/*
 * Runs the environment doctor against fakes and checks three things: the report it returns, the
 * texts a repair collects, and the exact sequence of questions it puts to the OpenRGB access. A
 * test sets fields on a FakeEnvSystem and an access fake, passes them to diagnose or repair, then
 * compares the result and the recorded calls. The call list grows for as long as a fake lives, so
 * a fake used twice has its list read or cleared before the second run. A few checks use the real
 * Linux back-end and the running process instead, and take their expected values from that same
 * process.
 */
#include "utils/env_doctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/process_self.h"
#include "support/fake_env_facilities.h"
#include "support/fake_openrgb_server_access.h"

namespace brilvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeEnvSystem;
using testing::FakeOpenRGBServerAccess;

TEST(EnvSummary, AllSixPairsInFixedOrder) {
  EXPECT_EQ(env_summary(true, true, true, true, true, true),
            "windows=True, admin=True, pawnio=True, openrgb_exe=True, sdk_port=True, "
            "openrgb_connected=True");
  EXPECT_EQ(env_summary(false, false, false, false, false, false),
            "windows=False, admin=False, pawnio=False, openrgb_exe=False, sdk_port=False, "
            "openrgb_connected=False");
  // Alternating values catch two neighbouring flags that changed places, which the all-true and
  // all-false rows above cannot show.
  EXPECT_EQ(env_summary(true, false, true, false, true, false),
            "windows=True, admin=False, pawnio=True, openrgb_exe=False, sdk_port=True, "
            "openrgb_connected=False");
}

// With the port open the doctor goes straight from the probe to the connection, so neither
// host_place nor server_elsewhere is in the list. The connection is requested with auto-start off:
// a diagnosis must not change the machine it looks at.
TEST(EnvDoctorDiagnose, ReadyMachineConnectsWithoutStartingTheServer) {
  FakeEnvSystem system;
  system.privileges.admin = true;
  system.drivers.driver_file = true;
  FakeOpenRGBServerAccess openrgb;
  openrgb.executable = "/opt/openrgb/OpenRGB";
  openrgb.port_open = true;

  const EnvReport report = env_doctor::diagnose(openrgb, system.facilities());

  // The braces fill the six flags in the order of the summary's words and then the summary itself.
  // The first flag is false because the fake system does not pose as Windows.
  EXPECT_EQ(report, (EnvReport{false, true, true, true, true, true,
                               "windows=False, admin=True, pawnio=True, openrgb_exe=True, "
                               "sdk_port=True, openrgb_connected=True"}));
  EXPECT_THAT(openrgb.calls,
              ElementsAre("find_executable", "is_executable_launchable /opt/openrgb/OpenRGB",
                          "probe_port", "connect no-auto force"));
}

// An executable counts as found when the search gives a non-empty path and that path can be
// launched. A failure there does not end the diagnosis: the port is still probed, since a server
// may be running whatever the search found.
TEST(EnvDoctorDiagnose, MissingPiecesAreFalseAndSkipDependentChecks) {
  struct Case {
    const char* name;
    // No value and an empty path are separate rows with the same outcome: there is no path to try,
    // so the launch check is skipped even though the fake would have answered true.
    std::optional<std::string> executable;
    bool launchable;
    bool port_open;
    bool exe_found;
    // The complete list in order. It is compared as a whole, so a "connect" that should not have
    // happened fails the row as surely as a missing call.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no executable", std::nullopt, true, false, false,
       {"find_executable", "probe_port", "host_place", "server_elsewhere"}},
      {"empty executable path", "", true, false, false,
       {"find_executable", "probe_port", "host_place", "server_elsewhere"}},
      {"missing run-time library",
       "/x/OpenRGB",
       false,
       false,
       false,
       {"find_executable", "is_executable_launchable /x/OpenRGB", "probe_port", "host_place", "server_elsewhere"}},
      {"port closed",
       "/x/OpenRGB",
       true,
       false,
       true,
       {"find_executable", "is_executable_launchable /x/OpenRGB", "probe_port", "host_place", "server_elsewhere"}},
  };
  // New fakes for each row, because the recorded calls would otherwise run on from one row into
  // the next.
  for (const Case& c : cases) {
    FakeEnvSystem system;
    FakeOpenRGBServerAccess openrgb;
    openrgb.executable = c.executable;
    openrgb.launchable = c.launchable;
    openrgb.port_open = c.port_open;
    const EnvReport report = env_doctor::diagnose(openrgb, system.facilities());
    EXPECT_EQ(report.openrgb_exe_found, c.exe_found) << c.name;
    EXPECT_FALSE(report.openrgb_connected) << c.name;
    EXPECT_EQ(openrgb.calls, c.calls) << c.name;
  }
}

// Why no server answered is told: a port that could not be looked at because the name server did
// not answer for the server's host name, or because that name has no address; a port that gave no
// answer; another machine that refused; a refused port of this machine beside which a server
// answers at another of its addresses (and which that is). None tries a connection; where the host
// stands is asked only of a port that answered something, and where else a server answers only
// where this machine's port refused.
TEST(EnvDoctorDiagnose, WhyNoServerAnsweredIsTold) {
  const struct {
    const char* name;
    bool unanswered;
    bool not_found;
    bool no_answer;
    // What the fake answers when asked where the host stands. In the two lookup rows the question
    // is not asked, because the probe has already told the reason.
    HostPlace place;
    // Empty braces in a row mean no other address. The fake may hold an address that the doctor
    // never asks for, as in the row where the port gave no answer.
    std::optional<std::string> elsewhere;
    std::vector<std::string> looked_at;  // after the probe
  } cases[] = {
      {"the port refused", false, false, false, HostPlace::this_machine, {}, {"host_place", "server_elsewhere"}},
      {"the name server did not answer", true, false, false, HostPlace::lookup_unanswered, {}, {}},
      {"the host name does not exist", false, true, false, HostPlace::name_not_found, {}, {}},
      {"the port gave no answer", false, false, true, HostPlace::this_machine, "127.0.0.1", {"host_place"}},
      {"another machine refused", false, false, false, HostPlace::other_machine, {}, {"host_place"}},
      {"a server answers elsewhere here", false, false, false, HostPlace::this_machine, "127.0.0.1",
       {"host_place", "server_elsewhere"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvSystem system;
    FakeOpenRGBServerAccess openrgb;
    openrgb.host_name = "::1";
    openrgb.executable = "/x/OpenRGB";
    openrgb.lookup_unanswered = c.unanswered;
    openrgb.host_not_found = c.not_found;
    openrgb.no_answer = c.no_answer;
    openrgb.place = c.place;
    openrgb.elsewhere = c.elsewhere;
    const EnvReport report = env_doctor::diagnose(openrgb, system.facilities());
    EXPECT_TRUE(report.openrgb_exe_found);
    EXPECT_FALSE(report.openrgb_sdk_listening);
    EXPECT_FALSE(report.openrgb_connected);
    EXPECT_EQ(report.openrgb_lookup_unanswered, c.unanswered);
    EXPECT_EQ(report.openrgb_host_not_found, c.not_found);
    EXPECT_EQ(report.openrgb_port_no_answer, c.no_answer);
    // Just the other_machine place sets this flag; a failed lookup is told by its own flag and
    // leaves this one false.
    EXPECT_EQ(report.openrgb_host_other_machine, c.place == HostPlace::other_machine);
    EXPECT_EQ(report.openrgb_server_elsewhere, c.no_answer ? "" : c.elsewhere.value_or(""));
    EXPECT_TRUE(report.summary.ends_with("sdk_port=False, openrgb_connected=False")) << report.summary;
    // The first three calls are the same in all rows; looked_at adds what follows the probe. This
    // comparison has to come before the repair below, which records its own calls in the same
    // list.
    std::vector<std::string> calls{"find_executable", "is_executable_launchable /x/OpenRGB", "probe_port"};
    calls.insert(calls.end(), c.looked_at.begin(), c.looked_at.end());
    EXPECT_EQ(openrgb.calls, calls);
    // The repair's closing report says it as well.
    const EnvReport repaired = env_doctor::repair(openrgb, system.facilities()).report;
    // start_opens_port is not set here, so a start leaves the port as it was and the closing
    // diagnosis must equal the first one, reasons included.
    EXPECT_EQ(repaired, report);
  }
}

// The report's dictionary form holds the reasons only where they are.
TEST(EnvReportDict, HoldsTheReasonsOnlyWhereTheyAre) {
  EnvReport report{false, true, true, true, false, false, "s"};
  const std::vector<std::string> plain_keys{"is_windows",        "is_admin",         "pawnio_installed", "openrgb_exe_found",
                                            "openrgb_sdk_listening", "openrgb_connected", "summary"};
  // The keys are gathered in iteration order and compared as a list, so both an additional key and
  // a changed order fail.
  std::vector<std::string> keys;
  const Json plain = env_report_to_dict(report);
  for (const auto& [key, value] : plain.items()) keys.push_back(key);
  EXPECT_EQ(keys, plain_keys);
  // The three reasons are set together although one diagnosis would not give them together: a port
  // without an answer is not followed by a search for another address. The dictionary form takes
  // each field by itself and does not judge the combination.
  report.openrgb_port_no_answer = true;
  report.openrgb_host_other_machine = true;
  report.openrgb_server_elsewhere = "::1";
  const Json map = env_report_to_dict(report);
  EXPECT_EQ(map["openrgb_port_no_answer"], true);
  EXPECT_EQ(map["openrgb_host_other_machine"], true);
  EXPECT_EQ(map["openrgb_server_elsewhere"], "::1");
}

// The error passes through diagnose instead of turning into openrgb_exe_found=False, so a caller
// can tell a search that failed from a program that is not there.
TEST(EnvDoctorDiagnose, TransportErrorReachesTheCaller) {
  FakeEnvSystem system;
  FakeOpenRGBServerAccess openrgb;
  openrgb.search_error = "permission denied";
  EXPECT_THROW(env_doctor::diagnose(openrgb, system.facilities()), std::runtime_error);
}

// The two remedies are independent: the outcome of the server start does not keep the relaunch
// from being requested, and a start that throws becomes an error text instead of leaving repair.
// The OpenRGB line comes before the relaunch line.
TEST(EnvDoctorRepair, ActionsAndErrorsFollowEachRemedy) {
  struct Case {
    const char* name;
    bool port_open;
    bool server_starts;
    std::optional<std::string> start_error;
    bool admin;
    bool accepts_relaunch;
    std::vector<std::string> actions;
    std::vector<std::string> errors;
    // Tells that a relaunch was accepted, not that the process has administrator rights: the first
    // row is already admin and expects false.
    bool elevated;
  };
  // The second row traced: the port is closed, the start opens it and gives "OpenRGB server
  // started"; the process is not admin, so a relaunch is requested, accepted and added as the
  // second action, and elevated becomes true.
  const Case cases[] = {
      {"port already open, already admin",
       true,
       false,
       {},
       true,
       false,
       {"nothing to start: connected to the OpenRGB server at 127.0.0.1:6742"},
       {},
       false},
      {"server starts, relaunch accepted",
       false,
       true,
       {},
       false,
       true,
       {"OpenRGB server started", "Requested admin relaunch"},
       {},
       true},
      {"both remedies fail",
       false,
       false,
       {},
       false,
       false,
       {},
       {"OpenRGB server did not start", "Admin relaunch denied or failed"},
       false},
      {"server start raises",
       false,
       false,
       "boom",
       true,
       false,
       {},
       {"OpenRGB start error: boom"},
       false},
  };
  for (const Case& c : cases) {
    FakeEnvSystem system;
    system.privileges.admin = c.admin;
    system.privileges.accepts_relaunch = c.accepts_relaunch;
    FakeOpenRGBServerAccess openrgb;
    openrgb.port_open = c.port_open;
    // Lets a start change what the next probe sees, which is how the closing diagnosis can find a
    // server that the first one did not.
    openrgb.start_opens_port = c.server_starts;
    openrgb.start_error = c.start_error;

    const EnvRepairResult result = env_doctor::repair(openrgb, system.facilities());

    EXPECT_EQ(result.actions, c.actions) << c.name;
    EXPECT_EQ(result.errors, c.errors) << c.name;
    EXPECT_EQ(result.elevated, c.elevated) << c.name;
    // One request when rights are missing, even if it is refused, so a refusal is not followed by
    // a second try; none when the process is already admin.
    EXPECT_EQ(system.privileges.relaunches.size(), c.admin ? 0u : 1u) << c.name;
    // The closing report is a full new diagnosis: it sees a server the repair started.
    EXPECT_EQ(result.report.openrgb_sdk_listening, c.port_open || c.server_starts) << c.name;
    // Tells whether a start was requested, not whether it worked: the row whose start throws
    // "boom" counts as requested too.
    const bool started = std::count(openrgb.calls.begin(), openrgb.calls.end(), "try_start_server");
    EXPECT_EQ(started, !c.port_open) << c.name;
  }
}

// The repair starts a server only where the host is this machine; for any other host it starts
// none and says why. A host name that could not be looked up is not looked up a second time for
// the start.
TEST(EnvDoctorRepair, StartsAServerOnlyForAHostOfThisMachineAndSaysWhyNot) {
  const struct {
    const char* name;
    std::string host;
    HostPlace place;
    bool unanswered;
    bool not_found;
    std::vector<std::string> actions;
    std::vector<std::string> errors;
    // Whether the doctor requests a start at all. After a probe that reported a missing name or an
    // unanswered lookup it does not. For another machine, or a lookup that failed otherwise, the
    // probe left no such flag, so the start is requested and the reason comes from the place it
    // answers with.
    bool start_asked;
  } cases[] = {
      {"this machine", "127.0.0.1", HostPlace::this_machine, false, false, {"OpenRGB server started"}, {}, true},
      {"another machine",
       "openrgb-pc.example",
       HostPlace::other_machine,
       false,
       false,
       {},
       {"OpenRGB server not started: openrgb-pc.example is another machine; a server is started only for a host of "
        "this machine"},
       true},
      {"a name that does not exist",
       "no-such-host.invalid",
       HostPlace::name_not_found,
       false,
       true,
       {},
       {"OpenRGB server not started: the host name no-such-host.invalid does not exist"},
       false},
      {"a name the name server did not answer for",
       "openrgb-pc.example",
       HostPlace::lookup_unanswered,
       true,
       false,
       {},
       {"OpenRGB server not started: the name server did not answer for openrgb-pc.example"},
       false},
      {"a name whose lookup failed otherwise",
       "openrgb-pc.example",
       HostPlace::lookup_failed,
       false,
       false,
       {},
       {"OpenRGB server not started: openrgb-pc.example could not be looked up"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvSystem system;
    // With administrator rights no relaunch line is added, so the lists below hold the OpenRGB
    // outcome alone.
    system.privileges.admin = true;
    FakeOpenRGBServerAccess openrgb;
    openrgb.host_name = c.host;
    openrgb.place = c.place;
    openrgb.lookup_unanswered = c.unanswered;
    openrgb.host_not_found = c.not_found;
    // Set in all rows, so a port still closed at the end means that no start took place, not that
    // one was tried without success.
    openrgb.start_opens_port = true;
    const EnvRepairResult result = env_doctor::repair(openrgb, system.facilities());
    EXPECT_EQ(result.actions, c.actions);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(std::count(openrgb.calls.begin(), openrgb.calls.end(), "try_start_server"), c.start_asked ? 1 : 0);
    EXPECT_EQ(result.report.openrgb_sdk_listening, c.place == HostPlace::this_machine);
  }
}

// Every repair ends with a line of what it did or why it did nothing: with administrator rights
// (no relaunch line), the OpenRGB line alone. A port that gave no answer gets no start; a refused
// port beside which a server answers at another address of this machine names that address and
// what to set; a port that took the connection tells whether its server answered.
TEST(EnvDoctorRepair, EveryRepairEndsWithALineOfWhatItDidOrWhyNot) {
  const struct {
    const char* name;
    bool port_open;
    bool no_answer;
    // Matters once the port is open: a connection that fails there gives the error about a server
    // that does not answer, and still no start.
    bool connects;
    std::optional<std::string> elsewhere;
    std::vector<std::string> actions;
    std::vector<std::string> errors;
    // Counts the request and not a started server: the row with a server at another address
    // expects one request and yet a "not started" line.
    bool start_asked;
  } cases[] = {
      {"the port gave no answer", false, true, true, {}, {},
       {"OpenRGB server not started: ::1:6800 neither took nor refused the connection in time; a server is started "
        "only where the port refuses"},
       false},
      {"a server answers at another address", false, false, true, "127.0.0.1", {},
       {"OpenRGB server not started: an OpenRGB server answers on this machine at 127.0.0.1:6800, not at ::1; set "
        "openrgb.host to 127.0.0.1"},
       true},
      {"the server answers", true, false, true, {}, {"nothing to start: connected to the OpenRGB server at ::1:6800"}, {},
       false},
      {"the server takes connections and does not answer", true, false, false, {}, {},
       {"OpenRGB server at ::1:6800 takes connections but does not answer; nothing was started or ended"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvSystem system;
    system.privileges.admin = true;
    FakeOpenRGBServerAccess openrgb;
    openrgb.host_name = "::1";
    // A port other than the 6742 seen in the other tests, so the messages must take host and port
    // from the access and cannot have them written in.
    openrgb.port_number = 6800;
    openrgb.port_open = c.port_open;
    openrgb.no_answer = c.no_answer;
    openrgb.connects = c.connects;
    openrgb.elsewhere = c.elsewhere;
    const EnvRepairResult result = env_doctor::repair(openrgb, system.facilities());
    EXPECT_EQ(result.actions, c.actions);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(std::count(openrgb.calls.begin(), openrgb.calls.end(), "try_start_server"), c.start_asked ? 1 : 0);
  }
}

// Linux has no elevated relaunch: the repair says so instead of reporting a refusal.
TEST(EnvDoctorRepair, ElevationThatDoesNotExistIsReportedAsNotAvailable) {
  FakeEnvSystem system;
  // Keeps a missing ability apart from a refusal. With relaunch_available true and
  // accepts_relaunch false the error would read "Admin relaunch denied or failed", and a request
  // would have been recorded.
  system.privileges.relaunch_available = false;
  FakeOpenRGBServerAccess openrgb;
  openrgb.port_open = true;
  const EnvRepairResult result = env_doctor::repair(openrgb, system.facilities());
  EXPECT_EQ(result.errors, std::vector<std::string>{"Admin relaunch not available on this system"});
  EXPECT_EQ(result.actions, std::vector<std::string>{"nothing to start: connected to the OpenRGB server at 127.0.0.1:6742"});
  EXPECT_FALSE(result.elevated);
  EXPECT_TRUE(system.privileges.relaunches.empty()) << "nothing to ask for";

  EXPECT_FALSE(native_privileges().can_relaunch_elevated()) << "the Linux back-end has none";
  // The facilities used by default must give the same answer as the privileges taken directly.
  EXPECT_FALSE(native_env_facilities().privileges->can_relaunch_elevated());
}

// The shape of the program's OpenRGB transport, as far as the doctor reaches it; a bound is told
// by its number.
struct TransportShapedFake {
  // Stands for a time bound without any clock: the number alone shows which bound reached which
  // call.
  struct Limit {
    // Zero marks a bound that discovery_limit did not make, since its numbers begin at 1.
    int number = 0;
  };
  bool port_open = true;
  // Mutable, like the call list below, because const methods of the transport have to count and
  // record.
  mutable int limits_made = 0;
  mutable std::vector<std::string> calls;
  std::string host() const { return "127.0.0.1"; }
  int port() const { return 6742; }
  // Records nothing, so the expected lists begin with the launch check.
  std::optional<std::string> _find_executable() const { return "/opt/OpenRGB"; }
  bool is_executable_launchable(const std::optional<std::string>& path) {
    calls.push_back("launchable " + path.value_or("?"));
    return true;
  }
  // Counts up before handing out: the first bound is 1 and the next 2, so a bound made anew can be
  // told from one that is kept.
  Limit discovery_limit() const { return {++limits_made}; }
  PortProbe _probe_port(const Limit& limit) const {
    calls.push_back("port within " + std::to_string(limit.number));
    return port_open ? PortProbe::open : PortProbe::closed;
  }
  bool connect(bool allow_auto_start, bool force) {
    calls.push_back(std::string("connect ") + (allow_auto_start ? "1" : "0") + (force ? "1" : "0"));
    return true;
  }
  // Calls the two-argument form, which adds an entry such as "connect 01", then extends that same
  // entry to "connect 01 within 7". The order matters, since back() must be the entry just added.
  bool connect(bool allow_auto_start, bool force, const Limit& limit) {
    connect(allow_auto_start, force);
    calls.back() += " within " + std::to_string(limit.number);
    return true;
  }
  HostPlace _host_place(const Limit& limit) const {
    calls.push_back("place within " + std::to_string(limit.number));
    return HostPlace::this_machine;
  }
  std::optional<std::string> _server_elsewhere(const Limit& limit) const {
    calls.push_back("elsewhere within " + std::to_string(limit.number));
    return std::nullopt;
  }
  // Takes no bound, and its entry in a list would show that a diagnosis had started a server.
  HostPlace _try_start_server() {
    calls.push_back("start");
    return HostPlace::this_machine;
  }
};

// Without a bound of its own each look at the port gets a search's bound; with one, the look and
// the connection both keep it.
TEST(EnvDoctorDiagnose, RunsOnTheTransportThroughItsAdapter) {
  FakeEnvSystem system;
  TransportShapedFake transport;
  OpenRGBServerAccessFor access(transport);
  EXPECT_EQ(env_doctor::diagnose(access, system.facilities()).summary,
            "windows=False, admin=False, pawnio=False, openrgb_exe=True, sdk_port=True, "
            "openrgb_connected=True");
  // "port within 1" shows that one search bound was made for the probe. "connect 01" means
  // auto-start off and force on, through the overload that takes no bound.
  EXPECT_THAT(transport.calls, ElementsAre("launchable /opt/OpenRGB", "port within 1", "connect 01"));

  transport.calls.clear();
  // The number 7 cannot come from discovery_limit, which has made one bound so far, so finding it
  // in the calls proves that the caller's bound was passed on.
  OpenRGBServerAccessFor bounded(transport, TransportShapedFake::Limit{7});
  env_doctor::diagnose(bounded, system.facilities());
  EXPECT_THAT(transport.calls, ElementsAre("launchable /opt/OpenRGB", "port within 7", "connect 01 within 7"));

  // A port that refused: where the host stands and where else a server answers are looked at
  // within the same bound.
  transport.calls.clear();
  // Changed after the adapter was built and still seen by it: the adapter works on this transport
  // and not on a copy, so the transport must outlive it.
  transport.port_open = false;
  env_doctor::diagnose(bounded, system.facilities());
  EXPECT_THAT(transport.calls,
              ElementsAre("launchable /opt/OpenRGB", "port within 7", "place within 7", "elsewhere within 7"));
}

TEST(ElevationParameters, QuotesEachArgumentAndAppendsTheSwitchOnce) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // An empty argument keeps its place as a pair of quotes, so {"a b", ""} gives "a b" ""
  // "--elevated". A switch that is already there stays where it stands and is not added again. The
  // comparison minds case: --Elevated is an ordinary argument, and the switch is still appended.
  const Case cases[] = {
      {{}, R"("--elevated")"},
      {{"--headless", "--seconds", "5"}, R"("--headless" "--seconds" "5" "--elevated")"},
      {{"a b", ""}, R"("a b" "" "--elevated")"},
      {{"x", "--elevated", "y"}, R"("x" "--elevated" "y")"},
      {{"--Elevated"}, R"("--Elevated" "--elevated")"},
      {{R"(say "hi")", R"(C:\dir\)"}, R"("say "hi"" "C:\dir\" "--elevated")"},
  };
  for (const Case& c : cases) EXPECT_EQ(elevation_parameters(c.arguments), c.expected);
}

TEST(EnvDoctorElevation, RelaunchStartsThisProgramWithItsArguments) {
  FakeEnvSystem system;
  system.privileges.accepts_relaunch = true;
  EXPECT_TRUE(env_doctor::_relaunch_as_admin(system.facilities()));
  // Stops the test here if nothing was recorded, because the lines below read element 0.
  ASSERT_EQ(system.privileges.relaunches.size(), 1u);
  // Path and arguments are compared with what this test process reports about itself, so the
  // result does not depend on how the test runner was started.
  EXPECT_EQ(system.privileges.relaunches[0].first, current_executable_path());
  EXPECT_EQ(system.privileges.relaunches[0].second, elevation_parameters(current_arguments()));
}

TEST(EnvDoctorElevation, LinuxAnswersHonestly) {
  // Despite its name the function also answers on Linux, where administrator means an effective
  // user id of 0. The expected value is computed, so the test holds for root and for ordinary
  // users.
  EXPECT_EQ(env_doctor::_is_admin_windows(), geteuid() == 0);
  EXPECT_FALSE(env_doctor::_relaunch_as_admin());  // no elevated relaunch on Linux
}

TEST(EnvReportDict, KeysInFixedOrderAndEmptyWithoutReport) {
  // Alternating flags, so that two neighbouring values stored under each other's key would show.
  const EnvReport report{false, true, false, true, false, true, "summary text"};
  const Json map = env_report_to_dict(report);
  // Compared as text because the order of the keys is part of what is promised; the object keeps
  // the order of insertion.
  EXPECT_EQ(map.dump(), R"({"is_windows":false,"is_admin":true,"pawnio_installed":false,"openrgb_exe_found":true,)"
                        R"("openrgb_sdk_listening":false,"openrgb_connected":true,"summary":"summary text"})");
  // No report gives an empty object and not null, so a caller can treat the result as an object in
  // either case.
  EXPECT_EQ(env_report_to_dict(std::nullopt), Json::object());

  // An unanswered lookup, or a host name that does not exist, is stored after the seven keys; no
  // other report carries those keys.
  EnvReport unanswered = report;
  unanswered.openrgb_lookup_unanswered = true;
  // Adding to a copy of the plain form puts the new key last, and comparing the dumps makes that
  // position count.
  Json expected = map;
  expected["openrgb_lookup_unanswered"] = true;
  EXPECT_EQ(env_report_to_dict(unanswered).dump(), expected.dump());
  EnvReport not_found = report;
  not_found.openrgb_host_not_found = true;
  // Begins again from the plain form; otherwise the key of the unanswered lookup would still be in
  // the expected text.
  expected = map;
  expected["openrgb_host_not_found"] = true;
  EXPECT_EQ(env_report_to_dict(not_found).dump(), expected.dump());
}

}  // namespace
}  // namespace brilvane
