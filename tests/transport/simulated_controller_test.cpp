// The simulated controller is what later subsystems test against: check that it speaks the
// protocol and that its misuse checks really fire.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "transport/hid_transport.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

// Joins one simulated controller to a HIDTransport over a simulated bus, so packets take the
// transport's own send and receive path. gtest builds a new fixture for each test, so no settings
// or history carry over.
class SimulatedControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller must be on the bus before connect asks for its path. If the assertion fails,
    // gtest does not run the test body.
    bus->attach(controller);
    ASSERT_TRUE(transport.connect(controller->path_text()));
  }

  AmbientMessage transact(uint8_t command, std::vector<uint8_t> payload) {
    transport.send(build_ambient_command_packet(command, payload));
    return parse_ambient_command_response(transport.receive(50));
  }

  // Declared before the transport, which is given the bus when it is constructed: members are
  // initialized in this order.
  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  std::shared_ptr<SimulatedAmbientController> controller = std::make_shared<SimulatedAmbientController>();
  HIDTransport transport{std::nullopt, std::nullopt, bus};
};

TEST_F(SimulatedControllerTest, ConfigurationTransactions) {
  EXPECT_EQ(transact(AMBIENT_CMD_CFG_ENABLE, {1}), (AmbientMessage{AMBIENT_CMD_CFG_ENABLE, {AMBIENT_CFG_STATUS_OK, 1}}));
  // An answer holds a status byte and then the value, so setting 40 returns {0, 40}.
  EXPECT_EQ(transact(AMBIENT_CMD_CFG_H_COUNT, {40}).payload, (std::vector<uint8_t>{0, 40}));
  EXPECT_EQ(controller->config_value(AMBIENT_CMD_CFG_H_COUNT), 40);
  EXPECT_EQ(transact(AMBIENT_CMD_CFG_HAS_MIC, {}).payload, (std::vector<uint8_t>{0, 1}));

  // A forced status of 2 still echoes the 20 that was sent, but the value is not stored.
  controller->set_config_status(AMBIENT_CMD_CFG_V_COUNT, 2);
  EXPECT_EQ(transact(AMBIENT_CMD_CFG_V_COUNT, {20}).payload, (std::vector<uint8_t>{2, 20}));
  EXPECT_FALSE(controller->config_value(AMBIENT_CMD_CFG_V_COUNT));

  // The microphone answer follows the heartbeat data: with this payload the same question gives 0
  // where it gave 1 before.
  controller->set_heartbeat_payload({1, 0, 0, 0, 1, 31, 17, 3, 8, 0});
  EXPECT_EQ(transact(AMBIENT_CMD_CFG_HAS_MIC, {}).payload, (std::vector<uint8_t>{0, 0}));
}

TEST_F(SimulatedControllerTest, RecordsRequestsAndScriptsAnswers) {
  transport.send(build_mode_packet(AMBIENT_MODE_MUSIC, AMBIENT_AUDIO_SOURCE_PC, 4));
  transport.send(build_frame_packet(std::vector<uint8_t>(6, 1)));
  EXPECT_EQ(controller->mode(), (std::array<uint8_t, 3>{1, 1, 4}));
  // The frame packet is counted apart from framed commands, which is why only the mode packet
  // appears among the requests.
  EXPECT_EQ(controller->unframed_writes(), 1);
  ASSERT_EQ(controller->requests().size(), 1u);

  // The scripted handler queues a button report while the power command is being handled, and the
  // next receive returns that report.
  controller->on_command(AMBIENT_CMD_POWER, [this](const AmbientMessage&) { controller->push_button_report(3, 0); });
  transport.send(build_power_packet(true));
  EXPECT_EQ(parse_ambient_command_response(transport.receive(50)).payload, (std::vector<uint8_t>{3, 0}));

  controller->set_silent(true);
  transport.send(build_identify_packet());
  EXPECT_TRUE(transport.receive(5).empty());
}

// A long whole-program run reads only the state: with the history off nothing grows per report,
// and the state is still told.
TEST_F(SimulatedControllerTest, WithoutHistoryOnlyTheStateIsKept) {
  controller->set_keep_history(false);
  // Different fill values for the two halves show at the end that the frame was joined in the
  // right order: 7 at the front, 9 at the back.
  std::vector<uint8_t> first(AMBIENT_SEGMENT_PIXELS * 3, 7);
  std::vector<uint8_t> second(AMBIENT_SEGMENT_PIXELS * 3, 9);
  for (int frame = 0; frame < 200; ++frame) {
    transport.send(_build_ambient_packet(AMBIENT_CMD_DATA_FIRST, first));
    transport.send(_build_ambient_packet(AMBIENT_CMD_DATA_SECOND, second));
  }
  transport.send(build_power_packet(true));
  EXPECT_TRUE(controller->requests().empty());
  EXPECT_TRUE(controller->written().empty());
  // The 400 packets make 200 frames, since a frame needs both its first and its second half.
  EXPECT_EQ(controller->colour_frames(), 200);
  EXPECT_EQ(controller->power(), true);
  const std::optional<LedFrame> frame = controller->last_colour_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->front(), (Rgb{7, 7, 7}));
  EXPECT_EQ(frame->back(), (Rgb{9, 9, 9}));
}

TEST_F(SimulatedControllerTest, SeveralDevicesAndPlugging) {
  auto desk = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim1");
  // Changing the heartbeat payload changes the product this device reports, so the identify answer
  // shows which of the two devices replied.
  desk->set_heartbeat_payload({2, 0, 0, AMBIENT_PRODUCT_LIGHT_BAR});
  bus->attach(desk);
  EXPECT_EQ(bus->enumerate(0x1A86, 0x2107).size(), 2u);

  HIDTransport desk_transport(std::nullopt, std::nullopt, bus);
  ASSERT_TRUE(desk_transport.connect(desk->path_text()));
  desk_transport.send(build_identify_packet());
  EXPECT_EQ(parse_identify_response(desk_transport.receive(50))["device_name"], "USB Ambient Light Bar");
  EXPECT_TRUE(controller->requests().empty());

  bus->detach(desk);
  // Zero for both ids matches any device, so this counts what is left on the bus.
  EXPECT_EQ(bus->enumerate(0, 0).size(), 1u);
  EXPECT_FALSE(desk_transport.is_present());
}

TEST(SimulatedHidDevice, FlagsOverlappingCallsAndUseAfterClose) {
  auto device = std::make_shared<SimulatedAmbientController>();
  device->set_io_delay(50ms);  // long enough that both calls are inside the handle at once
  auto handle = device->open();
  ASSERT_TRUE(handle);
  const std::vector<uint8_t> report = {0x00, 0x01};
  // Holds both threads until each has arrived, so their writes start together and the delay makes
  // them overlap.
  std::latch both_ready(2);
  const auto write = [&] {
    both_ready.arrive_and_wait();
    handle->write(report);
  };
  std::thread other(write);
  write();
  other.join();
  // Two writes at once make one overlap: only the call that enters while the other is inside is
  // counted.
  EXPECT_EQ(device->overlapping_calls(), 1);

  handle->close();
  std::vector<uint8_t> buffer(64);
  // A read on a closed handle fails with -1 and is also counted, so misuse shows even where the
  // caller ignores the result.
  EXPECT_EQ(handle->read(buffer), -1);
  EXPECT_EQ(device->calls_after_close(), 1);
  EXPECT_EQ(device->open_handles(), 0);
}

}  // namespace
}  // namespace brilvane
