// Writing the installation layout: what is sent, the retry, leaving configuration mode, the
// paused test pattern, the device metadata and the errors. The clock ticks on every reading, so
// waits for replies that never come cost no real time.
#include "app/command/install_layout_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ambient_controller_rig.h"

namespace brilvane {
namespace {

using testing::AmbientControllerRig;
using Answer = SimulatedAmbientController::ConfigAnswer;
using Sent = std::vector<std::pair<int, int>>;  // command, value

// Builds the writer with its real collaborators around one rig. The writer compares a request with
// the metadata of the routed device, sends the differences through the channel, and hands the
// updated device to a callback that stands for the owner of the route.
class LayoutWriter : public ::testing::Test {
 protected:
  LayoutWriter()
      : rig(0.05),
        channel(rig.make_channel()),
        install(rig.route(), rig.control_lock, {rig.worker, [] {}, rig.link_state(), [] { return 30; }}, rig.clock),
        writer(rig.route(), rig.control_lock,
               {channel, install, rig.worker,
                [this](const std::shared_ptr<const Device>& routed, std::shared_ptr<const Device> updated) {
                  // The callback may run only while the device the layout was compared with is
                  // still routed. A call after a route change fails here, in whichever test causes
                  // it.
                  EXPECT_EQ(rig.device_cell.load(), routed);
                  rig.device_cell.store(std::move(updated));
                }},
               rig.clock) {
    // 31 x 17 on 3 edges at position 8, as the controller reported at identification.
    rig.device_cell.store(testing::make_ambient_device(
        {{"horizontal_leds", 31}, {"vertical_leds", 17}, {"edge_count", 3}, {"install_position", 8}, {"role", "x"}}));
  }

  static InstallLayoutRequest request(Json h, Json v, Json edges, Json position, bool counts = true) {
    return {std::move(h), std::move(v), std::move(edges), std::move(position), counts};
  }

  // Command 0x80 with 1 enters configuration mode and with 0 leaves it; the other pairs carry the
  // value in their first payload byte.
  Sent sent() const {
    Sent values;
    for (const AmbientMessage& m : rig.controller->requests()) values.emplace_back(m.command, m.payload.at(0));
    return values;
  }

  std::string error_of(const InstallLayoutRequest& wanted) {
    try {
      writer.write_install_layout(wanted);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }

  // Declared first because the channel, install mode and the writer hold references into the rig,
  // which must be built before them and outlive them.
  AmbientControllerRig rig;
  AmbientCommandChannel channel;
  InstallMode install;
  InstallLayoutWriter writer;
};

TEST_F(LayoutWriter, WritesOnlyTheDifferingValuesFramedByConfigurationMode) {
  // Against 31, 17, 3 and 8 only the second and third values differ, so 0x83 and 0x8D are not
  // sent.
  const Json info = writer.write_install_layout(request(31, 20, 4, 8));
  EXPECT_EQ(sent(), (Sent{{0x80, 1}, {0x84, 20}, {0x85, 4}, {0x80, 0}}));
  EXPECT_EQ(info["vertical_leds"], 20);
  EXPECT_EQ(info["edge_count"], 4);
  const Json& metadata = rig.device_cell.load()->metadata;
  // With four edges both pairs of sides count: 62 + 40 = 102.
  EXPECT_EQ(metadata["actual_leds"], 2 * 31 + 2 * 20);
  EXPECT_EQ(metadata["role"], "x");  // other keys stay
}

TEST_F(LayoutWriter, SameLayoutOrCountsNotAllowedSendNothing) {
  install.enter_install_mode();
  // Drops whatever entering install mode may have written, so the later check sees the two layout
  // calls alone.
  rig.controller->clear_written();
  const auto device_before = rig.device_cell.load();
  writer.write_install_layout(request(31, 17, 3, 8));
  writer.write_install_layout(request(40, 10, 4, 8, false));
  EXPECT_TRUE(rig.controller->written().empty());
  // A call that sends nothing must not pause the test pattern either.
  EXPECT_TRUE(install.active());
  EXPECT_EQ(rig.device_cell.load(), device_before);
}

TEST_F(LayoutWriter, ValuesAreClampedBeforeTheyAreCompared) {
  // 0 is raised to 1, the text "300" is converted and cut to 255, 5 becomes 4 and -3 becomes 0.
  // Here the position is clamped, unlike in the information record, which keeps the low byte.
  writer.write_install_layout(request(0, "300", 5, -3));
  EXPECT_EQ(sent(), (Sent{{0x80, 1}, {0x83, 1}, {0x84, 255}, {0x85, 4}, {0x8D, 0}, {0x80, 0}}));
  writer.write_install_layout(request(1, 255, 2, 999));
  EXPECT_EQ(rig.device_cell.load()->metadata["edge_count"], 3);
  EXPECT_EQ(rig.device_cell.load()->metadata["install_position"], 255);
  // The 2 was raised to three edges, which means one horizontal and two vertical sides: 1 + 510 =
  // 511.
  EXPECT_EQ(rig.device_cell.load()->metadata["actual_leds"], 1 + 2 * 255);
}

TEST_F(LayoutWriter, AValueThatIsNoIntegerFailsBeforeAnythingIsSent) {
  // The values are converted before configuration mode is entered, so a bad one leaves the
  // controller untouched.
  EXPECT_THROW(writer.write_install_layout(request("wide", 17, 3, 8)), std::invalid_argument);
  EXPECT_TRUE(rig.controller->requests().empty());
}

TEST_F(LayoutWriter, AFailedFirstAttemptIsRetriedOnceAfterSilencingTheWorker) {
  // One lost reply is scripted, so the second attempt gets the normal answer and the write goes on
  // with 0x8D.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_EDGE_COUNT, {Answer{.reply = false}});
  const double before = rig.clock->now();
  writer.write_install_layout(request(31, 17, 4, 2));
  EXPECT_EQ(sent(), (Sent{{0x80, 1}, {0x85, 4}, {0x85, 4}, {0x8D, 2}, {0x80, 0}}));
  // 4 s of waiting for the lost reply plus the pause of 0.05 s before the retry.
  EXPECT_GE(rig.clock->now() - before, 4.05);  // the time-out and the pause, on the fake clock
  EXPECT_EQ(rig.clock->sleeps(), std::vector<double>{0.05});
}

TEST_F(LayoutWriter, ARefusedValueStillLeavesConfigurationAndKeepsTheMetadata) {
  // This status holds for both attempts, so the retry is refused as well.
  rig.controller->set_config_status(AMBIENT_CMD_CFG_EDGE_COUNT, 1);
  const auto device_before = rig.device_cell.load();
  EXPECT_EQ(error_of(request(40, 17, 4, 8)), "cmd=0x85 status=0x01");
  EXPECT_EQ(sent(), (Sent{{0x80, 1}, {0x83, 40}, {0x85, 4}, {0x85, 4}, {0x80, 0}}));
  EXPECT_EQ(rig.controller->config_value(AMBIENT_CMD_CFG_H_COUNT), 40);  // acknowledged before
  // The metadata is replaced after a complete write, not value by value: it still says 31 although
  // the controller has already taken 40.
  EXPECT_EQ(rig.device_cell.load(), device_before);
}

TEST_F(LayoutWriter, AWrongEchoNamesTheCommandAndBothValues) {
  // Two wrong echoes are needed, one for each attempt; with a single one the retry would succeed.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_INSTALL_POSITION, {Answer{.echo = 9}, Answer{.echo = 9}});
  EXPECT_EQ(error_of(request(31, 17, 3, 2)), "cmd=0x8D verify mismatch: expected=2, actual=9");
}

TEST_F(LayoutWriter, WhenLeavingFailsTooTheFirstErrorIsReported) {
  rig.controller->set_config_status(AMBIENT_CMD_CFG_INSTALL_POSITION, 3);
  // The first answer lets the writer enter configuration mode. The two silent ones are used up by
  // the attempt to leave and its retry.
  rig.controller->script_config_answers(AMBIENT_CMD_CFG_ENABLE,
                                        {Answer{}, Answer{.reply = false}, Answer{.reply = false}});
  EXPECT_EQ(error_of(request(31, 17, 3, 2)), "cmd=0x8D status=0x03");
  EXPECT_EQ(sent().back(), (std::pair<int, int>{0x80, 0}));
}

TEST_F(LayoutWriter, ASilentControllerFailsAfterAboutElevenSecondsOfClockTime) {
  rig.controller->set_silent(true);
  const double before = rig.clock->now();
  EXPECT_EQ(error_of(request(31, 17, 3, 2)), "cmd=0x80 response timeout");
  const double elapsed = rig.clock->now() - before;
  EXPECT_GE(elapsed, 11.1);
  // The upper bound leaves room for the clock readings, which add 0.05 s each.
  EXPECT_LT(elapsed, 11.8);
  // Entering fails twice, so no layout value is sent, but leaving is still attempted with its own
  // retry.
  EXPECT_EQ(sent(), (Sent{{0x80, 1}, {0x80, 1}, {0x80, 0}, {0x80, 0}}));
}

TEST_F(LayoutWriter, WithoutAnAmbientControllerEveryValueIsAttemptedAndFailsUnsent) {
  rig.device_cell.store(testing::make_generic_device());
  // The text is that of the channel's route check, which fails before anything reaches the
  // transport.
  EXPECT_EQ(error_of(request(31, 17, 3, 8)), "ambient HID not connected");
  EXPECT_TRUE(rig.controller->requests().empty());
  EXPECT_EQ(rig.device_cell.load()->protocol, PROTOCOL_LEGACY);
}

TEST_F(LayoutWriter, TheTestPatternPausesAndResumesAlsoAfterAFailure) {
  install.enter_install_mode();
  // Starts as true, so the later EXPECT_FALSE also proves that the handler ran.
  bool active_during_write = true;
  // Captured by reference, so setting it to 0 further down turns the same handler from refusing to
  // accepting.
  uint8_t status = 1;
  rig.controller->on_command(AMBIENT_CMD_CFG_INSTALL_POSITION, [&](const AmbientMessage& request) {
    active_during_write = install.active();
    const uint8_t reply[2] = {status, request.payload[0]};
    rig.controller->push_report(AMBIENT_CMD_CFG_INSTALL_POSITION, reply);
  });
  EXPECT_EQ(error_of(request(31, 17, 3, 2)), "cmd=0x8D status=0x01");
  EXPECT_FALSE(active_during_write);
  EXPECT_TRUE(install.active());

  status = 0;
  // The last field is false, so the pattern stays off after this successful write. Position 5 has
  // to be sent because the failed write left the metadata at 8.
  writer.write_install_layout(InstallLayoutRequest{31, 17, 3, 5, true, false});
  EXPECT_FALSE(install.active());
}

TEST_F(LayoutWriter, TheMetadataIsReplacedOnlyWhileTheConfiguredDeviceIsStillRouted) {
  const auto replacement = testing::make_ambient_device({{"install_position", 8}});
  rig.controller->on_command(AMBIENT_CMD_CFG_INSTALL_POSITION, [&](const AmbientMessage& request) {
    // The swap happens after the writer took the old device and before it gets its
    // acknowledgement, the moment at which a blind store would overwrite the new device.
    rig.device_cell.store(replacement);  // the route changed while the layout was written
    const uint8_t reply[2] = {0, request.payload[0]};
    rig.controller->push_report(AMBIENT_CMD_CFG_INSTALL_POSITION, reply);
  });
  writer.write_install_layout(request(31, 17, 3, 2));
  // The same pointer is expected: the new device keeps its own position 8 and does not inherit the
  // 2 written for the old one.
  EXPECT_EQ(rig.device_cell.load(), replacement);
}

}  // namespace
}  // namespace brilvane
