// Configuration transactions against the simulated controller: replies, error texts, the drain,
// button reports met on the way, and the silencing of the combined worker.
#include "app/command/ambient_command_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ambient_controller_rig.h"

namespace brilvane {
namespace {

using testing::AmbientControllerRig;
using Bytes = std::vector<uint8_t>;
using Answer = SimulatedAmbientController::ConfigAnswer;

// Turns the outcome of a call into text, so that success and failure are compared with the same
// EXPECT_EQ. An exception that does not derive from std::exception is not caught here and fails
// the test.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// Uses the protocol's own packet builder, so a scripted report has the framing the channel parses.
// A test that needs a broken report damages these bytes afterwards.
Bytes report(int command, Bytes payload) { return _build_ambient_packet(command, payload); }
Bytes button_report(int button, int state) {
  return report(AMBIENT_CMD_BUTTON_REPORT, {uint8_t(button), uint8_t(state)});
}

TEST(AmbientCommandChannel, ATransactionReturnsTheReplyAndSilencesTheWorkerFirst) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  // The work must be queued before the transaction. The rig's worker is never started, so the
  // queue can only become empty because the channel cleared it, not because the tasks were sent.
  rig.give_worker_work();
  const Bytes value{20};
  // The whole payload comes back: status 0 first, then the echoed value 20.
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_H_COUNT, value), (Bytes{0, 20}));
  EXPECT_TRUE(rig.worker_silent());
  EXPECT_EQ(rig.sent_commands(), std::vector<int>{AMBIENT_CMD_CFG_H_COUNT});
}

TEST(AmbientCommandChannel, WithoutAnAmbientControllerOnTheRouteNothingIsClearedOrSent) {
  for (const bool generic_device : {false, true}) {
    AmbientControllerRig rig;
    auto channel = rig.make_channel();
    rig.give_worker_work();
    // The route is changed after the channel was built. The rig's route loads both cells through
    // lambdas, so the channel sees the change without being rebuilt. Either half is enough to
    // fail: a generic device behind an open transport, or an ambient device without a transport.
    if (generic_device) {
      rig.device_cell.store(testing::make_generic_device());
    } else {
      rig.transport_cell.reset();
    }
    EXPECT_EQ(error_of([&] { channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE); }),
              "ambient HID not connected");
    // The route is checked before the worker is silenced, so a refused transaction costs the
    // worker none of its queued work.
    EXPECT_FALSE(rig.worker_silent());
    EXPECT_TRUE(rig.controller->requests().empty());
  }
}

TEST(AmbientCommandChannel, FailuresCarryTheirExactTexts) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string error;
  };
  // Without a matching reply, the error depends on what else arrived. The last report with another
  // command code is named beside the expected 0x85; with none, or with just a button report, the
  // text is the plain time-out. A reply delayed by 5 s comes too late for the default wait.
  const std::vector<Case> cases = {
      {"no reply", {Answer{.reply = false}}, "cmd=0x85 response timeout"},
      {"another report, then silence",
       {Answer{.reply = false, .reports_before = {report(0x84, {0, 1})}}},
       "unexpected response cmd=0x84, expected=0x85"},
      {"the last of several other reports is named",
       {Answer{.reply = false, .reports_before = {report(0x84, {0, 1}), report(0x01, {})}}},
       "unexpected response cmd=0x01, expected=0x85"},
      {"a button report is not unexpected",
       {Answer{.reply = false, .reports_before = {button_report(1, 1)}}},
       "cmd=0x85 response timeout"},
      {"a reply after the deadline", {Answer{.delay_s = 5.0}}, "cmd=0x85 response timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh rig, so no scripted answer or unread report leaks into the next. The
    // tick of 0.01 lets the time-outs run out on the fake clock.
    AmbientControllerRig rig(0.01);
    auto channel = rig.make_channel();
    rig.controller->script_config_answers(AMBIENT_CMD_CFG_EDGE_COUNT, c.answers);
    const Bytes value{4};
    EXPECT_EQ(error_of([&] { channel._ambient_command_transact(AMBIENT_CMD_CFG_EDGE_COUNT, value); }), c.error);
  }
}

TEST(AmbientCommandChannel, AnUnexpectedReportSilencesTheWorkerAgainAndTheRightReplyStillWins) {
  AmbientControllerRig rig(0.001);
  auto channel = rig.make_channel();
  const Bytes value{7};
  // One silencing may raise the clear generation by more than one, so a plain transaction is
  // measured first and its count serves as the unit.
  const uint64_t before_plain = rig.worker.clear_generation();
  channel._ambient_command_transact(AMBIENT_CMD_CFG_INSTALL_POSITION, value);
  const uint64_t clears_per_silence = rig.worker.clear_generation() - before_plain;
  // With a unit of 0 the final comparison would read 0 == 2 * 0 and prove nothing.
  ASSERT_GT(clears_per_silence, 0u);

  // The 0x84 report is there at once while the real reply is 0.1 s late, so the channel meets the
  // wrong report first and has to go on waiting.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_INSTALL_POSITION,
                                        {Answer{.delay_s = 0.1, .reports_before = {report(0x84, {0, 1})}}});
  const uint64_t before = rig.worker.clear_generation();
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_INSTALL_POSITION, value), (Bytes{0, 7}));
  // Two units: one silencing before the command is sent, and one when the unexpected report is
  // read.
  EXPECT_EQ(rig.worker.clear_generation() - before, 2 * clears_per_silence);
}

TEST(AmbientCommandChannel, ButtonReportsBeforeAndDuringTheWaitReachTheHandler) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  rig.controller->push_button_report(1, 1);  // stale: drained
  // This report is queued by the command itself, so it is met during the wait and not by the
  // drain.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_ENABLE, {Answer{.reports_before = {button_report(2, 3)}}});
  const Bytes value{1};
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE, value), (Bytes{0, 1}));
  // The handler gets the bare payload, button then state, in order of arrival. A press found while
  // draining is passed on, not thrown away with the other stale reports.
  EXPECT_EQ(rig.buttons(), (std::vector<Bytes>{{1, 1}, {2, 3}}));
}

TEST(AmbientCommandChannel, TheDrainReadsAtMostFourStaleReportsAndTheFifthCanBeTheReply) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  // These four use up the drain's limit, so the report pushed next is still unread when the wait
  // for the reply begins.
  for (int i = 0; i < 4; ++i) rig.controller->push_input(report(0x84, {0, 9}));
  rig.controller->push_input(report(AMBIENT_CMD_CFG_H_COUNT, {0, 42}));  // an earlier late reply
  // The controller must not answer, otherwise its own reply with 20 could hide which report was
  // taken.
  rig.controller->set_silent(true);
  const Bytes value{20};
  // The value sent was 20, yet 42 is returned: a reply is matched by command code alone. Comparing
  // the echo is left to _check_ambient_status.
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_H_COUNT, value), (Bytes{0, 42}));
}

TEST(AmbientCommandChannel, UnparsableReportsAreSkipped) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  Bytes damaged = report(AMBIENT_CMD_CFG_ENABLE, {0, 1});
  // Changing the last byte is enough to make a well-formed packet unparsable. The second scripted
  // report is just three bytes long. Neither ends the wait, which goes on to the real reply.
  damaged.back() ^= 0xFF;
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_ENABLE, {Answer{.reports_before = {damaged, Bytes{1, 2, 3}}}});
  const Bytes value{1};
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE, value), (Bytes{0, 1}));
}

TEST(AmbientCommandChannel, AZeroTimeoutStillWaitsFiftyMilliseconds) {
  AmbientControllerRig rig(0.001);
  auto channel = rig.make_channel();
  // The reply is due after 40 ms, which lies inside the 50 ms minimum but far beyond the requested
  // time-out of 0. The small tick keeps the clock readings from using up that margin.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_ENABLE, {Answer{.delay_s = 0.04}});
  const Bytes value{1};
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE, value, 0), (Bytes{0, 1}));
}

TEST(AmbientCommandChannel, TransportErrorsPassThrough) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  rig.controller->fail_writes("broken pipe");
  EXPECT_EQ(error_of([&] { channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE); }),
            "hid write failed: broken pipe");
  // The closed transport stays in the route, so the route check passes and the error is the
  // transport's own "hid not connected", not "ambient HID not connected".
  rig.transport->disconnect();
  EXPECT_EQ(error_of([&] { channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE); }), "hid not connected");
}

TEST(AmbientCommandChannel, ScalarReadsOfTheMicrophoneFlag) {
  struct Case {
    const char* name;
    std::optional<Answer> answer;
    std::optional<int> value;
    std::string error;
  };
  // A payload of one byte is the value itself; with two bytes the first is a status, so {0, 1}
  // gives 1 and {2, 1} is refused with status 2. Unlike _ambient_command_transact, a time-out here
  // does not name the other reports that were read.
  const std::vector<Case> cases = {
      {"bare value", Answer{.payload = Bytes{1}}, 1, ""},
      {"status and value", Answer{.payload = Bytes{0, 1}}, 1, ""},
      {"refused", Answer{.payload = Bytes{2, 1}}, std::nullopt, "cmd=0x8F status=0x02"},
      {"empty", Answer{.payload = Bytes{}}, std::nullopt, "cmd=0x8F scalar response too short"},
      {"no reply", Answer{.reply = false}, std::nullopt, "cmd=0x8F response timeout"},
      {"other reports are skipped, not named", Answer{.reply = false, .reports_before = {report(0x84, {0, 1})}},
       std::nullopt, "cmd=0x8F response timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AmbientControllerRig rig(0.01);
    auto channel = rig.make_channel();
    rig.controller->script_config_answers(AMBIENT_CMD_CFG_HAS_MIC, {*c.answer});
    // A second transport is opened to the same controller, because this method works on the
    // transport it is handed and not on the routed one.
    HIDTransport identifying(std::nullopt, std::nullopt, rig.bus);
    ASSERT_TRUE(identifying.connect(rig.controller->path_text()));
    if (c.value) {
      EXPECT_EQ(channel._read_ambient_scalar_on_transport(identifying, AMBIENT_CMD_CFG_HAS_MIC, 250), *c.value);
    } else {
      EXPECT_EQ(error_of([&] { channel._read_ambient_scalar_on_transport(identifying, AMBIENT_CMD_CFG_HAS_MIC, 250); }),
                c.error);
    }
  }
}

TEST(AmbientCommandChannel, TheTransportTransactionHandsOnButtonReportsAndLeavesTheWorkerAlone) {
  AmbientControllerRig rig;
  auto channel = rig.make_channel();
  rig.give_worker_work();
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_HAS_MIC, {Answer{.reports_before = {button_report(4, 1)}}});
  EXPECT_EQ(channel._ambient_transport_transact(*rig.transport, AMBIENT_CMD_CFG_HAS_MIC), (Bytes{0, 1}));
  EXPECT_EQ(rig.buttons(), (std::vector<Bytes>{{4, 1}}));
  // This is the difference from _ambient_command_transact: button reports are handed on in the
  // same way, but the combined worker keeps its queue.
  EXPECT_FALSE(rig.worker_silent());
}

TEST(AmbientCommandChannel, AcknowledgementChecks) {
  struct Case {
    Bytes payload;
    std::optional<int> expected;
    std::optional<int> result;
    std::string error;
  };
  // The status is checked before the echo, so {1, 20} fails although 20 matches. The echo is one
  // byte and is compared with the low byte of the expected value: 300 - 256 = 44 passes and 45
  // fails, while the text still shows 300. Without an expected value a lone status 0 is enough and
  // the result stays empty.
  const std::vector<Case> cases = {
      {{0, 20}, 20, 20, ""},
      {{0, 19}, 20, std::nullopt, "cmd=0x83 verify mismatch: expected=20, actual=19"},
      {{0}, std::nullopt, std::nullopt, ""},
      {{0}, 20, std::nullopt, "cmd=0x83 missing echoed value"},
      {{0, 44}, 300, 44, ""},
      {{0, 45}, 300, std::nullopt, "cmd=0x83 verify mismatch: expected=300, actual=45"},
      {{1, 20}, 20, std::nullopt, "cmd=0x83 status=0x01"},
      {{}, std::nullopt, std::nullopt, "cmd=0x83 empty ack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.payload));
    // Stays empty when the check throws, since the assignment in the lambda is then never reached.
    std::optional<int> result;
    const std::string error = error_of(
        [&] { result = AmbientCommandChannel::_check_ambient_status(AMBIENT_CMD_CFG_H_COUNT, c.payload, c.expected); });
    EXPECT_EQ(error, c.error.empty() ? "no error" : c.error);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
}  // namespace brilvane
