// Install mode: entering and leaving, the breathing phase, the test pattern task and single frames.
#include "app/command/install_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "ambient_controller_rig.h"

namespace brilvane {
namespace {

using testing::AmbientControllerRig;

// Builds InstallMode on the rig's simulated controller, with two callbacks the tests can watch or
// steer: clearing the output counts up output_clears, and the frame rate is read from fps at the
// moment it is asked for. Both lambdas capture this, so a test may change fps after construction
// and the next task follows it.
class InstallModeTest : public ::testing::Test {
 protected:
  InstallModeTest()
      : install(rig.route(), rig.control_lock,
                {rig.worker, [this] { ++output_clears; }, rig.link_state(), [this] { return fps; }}, rig.clock) {}

  AmbientControllerRig rig;
  int output_clears = 0;
  int fps = 30;
  // Declared last because members are initialised in declaration order: the constructor uses parts
  // of rig, which must exist by then, and install is destroyed before the things it refers to.
  InstallMode install;
};

// Joins the packets' payloads in order, three bytes to a pixel, so frame index 0 is the first
// pixel of the first packet and the second packet begins at index AMBIENT_SEGMENT_PIXELS.
LedFrame pixels_of(const HIDPayloadTask& task) {
  LedFrame frame;
  for (const auto& packet : task.packets) {
    const auto message = _parse_ambient_packet(packet);
    EXPECT_TRUE(message);
    for (size_t i = 0; i < AMBIENT_SEGMENT_PIXELS; ++i) {
      frame.push_back(Rgb{message->payload[3 * i], message->payload[3 * i + 1], message->payload[3 * i + 2]});
    }
  }
  return frame;
}

TEST_F(InstallModeTest, EnteringSwitchesTheControllerOnIntoScreenModeUnderTheLock) {
  // The worker gets a task and the power flag is forced off first, so that a silent worker and a
  // set flag afterwards must come from the entry.
  rig.give_worker_work();
  rig.link._ambient_power_on = false;
  const Json info = install.enter_install_mode();
  EXPECT_EQ(info["connected"], true);
  EXPECT_TRUE(install.active());
  EXPECT_EQ(output_clears, 1);
  EXPECT_TRUE(rig.worker_silent());
  EXPECT_EQ(rig.sent_commands(), (std::vector<int>{AMBIENT_CMD_POWER, AMBIENT_CMD_SET_MODE}));
  EXPECT_EQ(rig.controller->mode(), (std::array<uint8_t, 3>{0, 1, 1}));
  EXPECT_TRUE(rig.link._ambient_power_on);
  EXPECT_EQ(*rig.link._ambient_last_mode_signature.load(), (AmbientModeSignature{AMBIENT_MODE_SCREEN, AMBIENT_AUDIO_SOURCE_PC, 1}));
  EXPECT_TRUE(rig.link._ambient_palette_send_requested);
}

TEST_F(InstallModeTest, EnteringWithoutAnAmbientControllerChangesNothing) {
  // The device check comes before any change of state, so after the error the mode is still off
  // and the output has not been cleared.
  for (const auto& device : {std::shared_ptr<const Device>(), testing::make_generic_device()}) {
    rig.device_cell.store(device);
    try {
      install.enter_install_mode();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "ambient controller not connected");
    }
    EXPECT_FALSE(install.active());
    EXPECT_EQ(output_clears, 0);
  }
}

TEST_F(InstallModeTest, EnteringWithoutTransportTurnsOnWithoutWriting) {
  rig.transport_cell.reset();
  EXPECT_EQ(install.enter_install_mode()["connected"], true);
  EXPECT_TRUE(install.active());
  EXPECT_TRUE(rig.controller->requests().empty());
  // The flag and the signature record what was written. Without a transport nothing was, so they
  // stay unset although the mode is on.
  EXPECT_FALSE(rig.link._ambient_power_on);
  EXPECT_FALSE(rig.link._ambient_last_mode_signature.load());
}

TEST_F(InstallModeTest, AFailedWriteReportsTheErrorLeavesInstallModeOnAndReleasesTheLock) {
  rig.controller->fail_writes("gone");
  EXPECT_THROW(install.enter_install_mode(), std::runtime_error);
  // The mode turns on before the write and is not rolled back by the throw, while the flag and the
  // signature stay unset because the write they would record failed.
  EXPECT_TRUE(install.active());
  EXPECT_FALSE(rig.link._ambient_power_on);
  EXPECT_FALSE(rig.link._ambient_last_mode_signature.load());
  EXPECT_TRUE(rig.control_lock.try_lock());
  rig.control_lock.unlock();
}

TEST_F(InstallModeTest, LeavingResetsThePipelineStateOnlyWhenItWasOn) {
  // Set by hand so that a reset by the next call, made while the mode is off, would show.
  rig.link._ambient_power_on = true;
  install.exit_install_mode();  // was off: only the output is cleared
  EXPECT_EQ(output_clears, 1);
  EXPECT_TRUE(rig.link._ambient_power_on);

  install.enter_install_mode();
  // Entering has already set this request, so it is cleared here; otherwise the check after
  // leaving would pass even if leaving did nothing.
  rig.link._ambient_palette_send_requested = false;
  install.exit_install_mode();
  EXPECT_FALSE(install.active());
  EXPECT_FALSE(rig.link._ambient_power_on);
  EXPECT_FALSE(rig.link._ambient_last_mode_signature.load());
  EXPECT_TRUE(rig.link._ambient_palette_send_requested);
  EXPECT_EQ(rig.sent_commands().size(), 2u);  // leaving sends nothing
}

TEST_F(InstallModeTest, ThePhaseBreathesEveryTwoPointFourSecondsAndIsNeverNegative) {
  EXPECT_NEAR(install.install_mode_phase(), 0.0, 1e-9);  // never entered
  install.enter_install_mode();
  const double start = rig.clock->now();
  // 3.6 s is one period of 2.4 s plus 1.2 s, and 1.2 / 2.4 = 0.5.
  EXPECT_NEAR(install.install_mode_phase(start + 3.6), 0.5, 1e-9);
  // A time before the start wraps into the period: -0.6 + 2.4 = 1.8, and 1.8 / 2.4 = 0.75. A bare
  // fmod would keep the sign and give -0.25.
  EXPECT_NEAR(install.install_mode_phase(start - 0.6), 0.75, 1e-9);
  EXPECT_NEAR(install.install_mode_phase(start + 2.4), 0.0, 1e-9);
}

TEST_F(InstallModeTest, ThePatternColoursForThreeAndFourEdges) {
  struct Case {
    int edges;
    double after_s;
    Rgb right, top, left, bottom;
  };
  // At 1.2 s the phase is 0.5 and the colours are full; at 0.0 s they are dark. At 0.8 s the phase
  // is 1/3, where a raised cosine gives (1 + 0.5) / 2 = 0.75, so 255 becomes 191 and 220 becomes
  // 165; a straight ramp would give 170.
  const std::vector<Case> cases = {
      {4, 1.2, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 220, 0}},
      {4, 0.8, {0, 0, 191}, {0, 191, 0}, {191, 0, 0}, {191, 165, 0}},
      {4, 0.0, {}, {}, {}, {}},
      {3, 1.2, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {}},
      {3, 0.8, {0, 0, 191}, {0, 191, 0}, {191, 0, 0}, {}},
  };
  install.enter_install_mode();
  const double start = rig.clock->now();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.edges << " edges at " << c.after_s << " s");
    // The device is swapped without entering again, so the edge count has to be read from the cell
    // when the task is built.
    rig.device_cell.store(testing::make_ambient_device({{"edge_count", c.edges}}));
    const LedFrame frame = pixels_of(*install._build_install_mode_task(start + c.after_s));
    ASSERT_EQ(frame.size(), AMBIENT_TOTAL_PIXELS);
    for (size_t i = 0; i < frame.size(); ++i) {
      // The strip runs right 0-6, top 7-18, left 19-25 and bottom 26-37: 7 + 12 + 7 + 12 = 38
      // pixels.
      const Rgb& expected = i < 7 ? c.right : i < 19 ? c.top : i < 26 ? c.left : c.bottom;
      EXPECT_EQ(frame[i], expected) << "pixel " << i;
    }
  }
}

TEST_F(InstallModeTest, TheTaskCarriesItsPacingLabelsAndTraceFields) {
  // The task can be built with the mode off. Its interval follows fps at each build, while the gap
  // between its two packets stays 10 ms at either rate.
  for (const int rate : {30, 10}) {
    fps = rate;
    const HIDPayloadTaskPtr task = install._build_install_mode_task(std::nullopt);
    EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"0x02", "0x03"}));
    EXPECT_DOUBLE_EQ(task->interval_s, 1.0 / rate);
    EXPECT_DOUBLE_EQ(task->packet_interval_s, 0.01);
    EXPECT_EQ(task->label, "ambient:install");
    EXPECT_EQ(task->trace_tag, "ambient");
    // The dumped texts are compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(task->trace_fields.dump(), Json({{"mode", "install"},
                                               {"capture", "off"},
                                               {"render_ms", "0.000"},
                                               {"fps_cap", "0.0"}})
                                             .dump());
    EXPECT_EQ(_parse_ambient_packet(task->packets[0])->command, AMBIENT_CMD_DATA_FIRST);
    EXPECT_EQ(_parse_ambient_packet(task->packets[1])->command, AMBIENT_CMD_DATA_SECOND);
  }
}

TEST_F(InstallModeTest, SingleFramesGoOutOnlyWhileOnAndReportWriteFailures) {
  EXPECT_FALSE(install.send_install_test_frame_once());
  EXPECT_TRUE(rig.controller->requests().empty());
  install.enter_install_mode();
  EXPECT_TRUE(install.send_install_test_frame_once());
  EXPECT_EQ(rig.sent_commands(), (std::vector<int>{AMBIENT_CMD_POWER, AMBIENT_CMD_SET_MODE, AMBIENT_CMD_DATA_FIRST,
                                                   AMBIENT_CMD_DATA_SECOND}));
  // Entering throws on a failed write, but a single frame answers false, and a missing transport
  // gives the same answer.
  rig.controller->fail_writes("gone");
  EXPECT_FALSE(install.send_install_test_frame_once());
  rig.transport_cell.reset();
  EXPECT_FALSE(install.send_install_test_frame_once());
}

}  // namespace
}  // namespace brilvane
