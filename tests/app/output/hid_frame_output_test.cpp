// Generic HID frame tasks, immediate frames, the wireless task and the blackout, against the real
// frame packet and the simulated controller.
#include "app/output/hid_frame_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/frame_composer.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts all LEDs in a single zone, so the device's total equals the count passed in.
std::shared_ptr<const Device> device_with(int leds, std::string protocol = PROTOCOL_LEGACY, std::string uuid = "") {
  return std::make_shared<const Device>(
      Device{.name = "device", .uuid = std::move(uuid), .zones = {Zone{.name = "z", .led_count = leds}},
             .protocol = std::move(protocol)});
}

// The composer of generic devices: the first total_leds rows as R, G, B bytes in one frame packet.
Bytes compose(const Device& device, const LedFrame& frame) {
  Bytes rgb;
  // A negative total becomes 0 before the cast; cast directly, it would turn into a huge size_t
  // and the cut to the device would be lost.
  const size_t rows = std::min(frame.size(), static_cast<size_t>(std::max(0, device.total_leds())));
  for (size_t i = 0; i < rows; ++i) rgb.insert(rgb.end(), {frame[i].r, frame[i].g, frame[i].b});
  return build_frame_packet(rgb);
}

// Leaves colours unchanged in the gamma step, so the packet bytes can be compared with the frame
// directly.
HidFramePacketMaker plain_maker() {
  return {.apply_led_gamma = [](const LedFrame& frame) { return frame; }, .compose = compose};
}

// Three different channel values, so a swapped channel order would show in the written bytes.
LedFrame grey(size_t rows) { return LedFrame(rows, Rgb{7, 8, 9}); }

// The count passes through up to MAX_FRAME_PACKET_LEDS and is cut there, one LED above the limit
// as well as at two billion.
TEST(HidFrameLeds, TheDevicesCountCutToOneFramePacket) {
  const struct {
    int claimed;
    int rendered;
  } cases[] = {{0, 0}, {60, 60}, {MAX_FRAME_PACKET_LEDS, MAX_FRAME_PACKET_LEDS},
               {MAX_FRAME_PACKET_LEDS + 1, MAX_FRAME_PACKET_LEDS}, {2'000'000'000, MAX_FRAME_PACKET_LEDS}};
  for (const auto& c : cases) EXPECT_EQ(hid_frame_leds(*device_with(c.claimed)), c.rendered) << c.claimed;
}

// The smaller of device count and frame rows decides the size: 3 header bytes plus 3 per LED, so
// 10 LEDs give 33 bytes whichever side is short. A device without LEDs still gets a task, carrying
// just the header.
TEST(HidFrameTask, CarriesOneFramePacketCutToTheDevice) {
  struct Case {
    int leds;
    size_t rows;
    size_t packet_bytes;
  };
  for (const Case& c : {Case{60, 60, 183}, Case{10, 60, 33}, Case{60, 10, 33}, Case{0, 5, 3}}) {
    const auto device = device_with(c.leds);
    const auto task = build_hid_frame_task(device.get(), grey(c.rows), plain_maker(),
                                           {.interval_s = 1.0 / 30.0, .label = "desk_frame"});
    ASSERT_TRUE(task);
    ASSERT_EQ(task->packets.size(), 1u);
    const Bytes& packet = task->packets[0];
    ASSERT_EQ(packet.size(), c.packet_bytes) << c.leds << " LEDs, " << c.rows << " rows";
    EXPECT_EQ(packet[0], 2);
    // The payload length is stored low byte first: 60 LEDs give 180, written as 180, 0.
    EXPECT_EQ(packet[1] | (packet[2] << 8), static_cast<int>(c.packet_bytes - 3));
    EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"frame"}));
    EXPECT_EQ(task->label, "desk_frame");
    EXPECT_DOUBLE_EQ(task->interval_s, 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(task->packet_interval_s, 0.0);
    EXPECT_TRUE(task->trace_tag.empty());
  }
}

// A missing device and an exception from a packet step both end in an empty result; the exception
// does not reach the caller.
TEST(HidFrameTask, NoDeviceOrAFailingStepGivesNoTask) {
  EXPECT_FALSE(build_hid_frame_task(nullptr, grey(3), plain_maker(), {.label = "combined_frame"}));
  HidFramePacketMaker failing = plain_maker();
  failing.apply_led_gamma = [](const LedFrame&) -> LedFrame { throw std::runtime_error("bad table"); };
  EXPECT_FALSE(build_hid_frame_task(device_with(3).get(), grey(3), failing, {.label = "combined_frame"}));
}

// Both -0.5 and NaN become an interval of 0. The task must hold its own copy of the trace fields,
// because the caller may change its Json while the task is still waiting.
TEST(HidFrameTask, IntervalIsNeverNegativeAndTraceFieldsAreCopied) {
  Json fields = {{"k", "v"}};
  const auto device = device_with(1);
  for (double interval : {-0.5, std::nan("")}) {
    const auto task = build_hid_frame_task(device.get(), grey(1), plain_maker(),
                                           {.interval_s = interval, .label = "combined_frame", .trace_tag = "t",
                                            .trace_fields = fields});
    ASSERT_TRUE(task);
    EXPECT_EQ(task->interval_s, 0.0);
    fields["k"] = "changed";
    EXPECT_EQ(task->trace_fields, (Json{{"k", "v"}}));
    // Restores the value so that the second interval starts from the same fields.
    fields["k"] = "v";
  }
  const auto untraced = build_hid_frame_task(device.get(), grey(1), plain_maker(), {.label = "x"});
  // Without trace fields the task holds an empty object, not null.
  EXPECT_EQ(untraced->trace_fields, Json::object());
}

// Uses a real HIDTransport on the simulated bus. A closed transport, a null transport and a null
// device each report false.
TEST(HidFrame, SendingAtOnceWritesThePacketOrReportsFalse) {
  auto bus = std::make_shared<SimulatedHidBus>();
  auto light = std::make_shared<SimulatedAmbientController>("/dev/hidraw-desk");
  bus->attach(light);
  HIDTransport transport(std::nullopt, std::nullopt, bus);
  const auto device = device_with(2);

  EXPECT_FALSE(send_hid_frame(&transport, device.get(), grey(2), plain_maker()));  // closed
  ASSERT_TRUE(transport.connect(light->path_text()));
  EXPECT_FALSE(send_hid_frame(nullptr, device.get(), grey(2), plain_maker()));
  EXPECT_FALSE(send_hid_frame(&transport, nullptr, grey(2), plain_maker()));
  EXPECT_TRUE(send_hid_frame(&transport, device.get(), grey(2), plain_maker()));
  // One report in total, so the refused calls wrote nothing. It holds report id 0, frame type 2,
  // length 6 as 6, 0, and then two pixels.
  EXPECT_EQ(light->written(), (std::vector<Bytes>{{0, 2, 6, 0, 7, 8, 9, 7, 8, 9}}));
}

// Empty packets are dropped and labels are made only for those kept, so packets and labels stay
// the same length. If nothing remains there is no task at all.
TEST(WirelessTask, KeepsTheNonEmptyPacketsAsOneOneShotTask) {
  const std::vector<Bytes> packets = {{}, {0xA1, 0xA2}};
  const auto task = build_wireless_task(packets);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->packets, (std::vector<Bytes>{{0xA1, 0xA2}}));
  EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"priority"}));
  EXPECT_EQ(task->label, "wireless");
  EXPECT_EQ(task->interval_s, 0.0);
  EXPECT_TRUE(task->trace_tag.empty());
  EXPECT_FALSE(build_wireless_task(std::vector<Bytes>{}));
  EXPECT_FALSE(build_wireless_task(std::vector<Bytes>{{}, {}}));
}

// A controller on the primary route, a 60-LED desk light on the secondary, OpenRGB devices.
struct BlackoutRig {
  // The OpenRGB hooks capture this, so a rig must stay where it was built: hooks in a copy would
  // still read and record into the original.
  BlackoutRig() {
    bus->attach(controller);
    bus->attach(desk);
    EXPECT_TRUE(primary->connect(controller->path_text()));
    EXPECT_TRUE(secondary->connect(desk->path_text()));
    outputs.primary_transport = primary;
    outputs.primary_device = device_with(38, PROTOCOL_AMBIENT_HID_V1);
    outputs.secondary_transport = secondary;
    outputs.secondary_device = device_with(60);
    outputs.frame_packet = plain_maker();
    // The protocol decides the path: an ambient device is switched off by a power packet, other
    // devices get a black frame.
    outputs.is_ambient_device = [](const Device& device) { return device.protocol == PROTOCOL_AMBIENT_HID_V1; };
    outputs.power_off_ambient = [](const std::shared_ptr<HIDTransport>& transport) {
      transport->send(build_power_packet(false));
      return true;
    };
    outputs.openrgb_connected = [this] { return openrgb_connected; };
    outputs.send_openrgb = [this](const std::string& uuid, const LedFrame& frame) {
      // Recorded before the throw below, so the device that fails also appears in the list of
      // attempts.
      openrgb_sent.emplace_back(uuid, frame.size());
      for (const Rgb& colour : frame) EXPECT_EQ(colour, Rgb{});
      if (uuid == "openrgb-0") throw std::runtime_error("server went away");
      return true;
    };
  }

  // Members are initialised in declaration order, so the bus has to stand before the two
  // transports that receive it.
  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  std::shared_ptr<SimulatedAmbientController> controller = std::make_shared<SimulatedAmbientController>();
  std::shared_ptr<SimulatedAmbientController> desk =
      std::make_shared<SimulatedAmbientController>("/dev/hidraw-desk");
  std::shared_ptr<HIDTransport> primary = std::make_shared<HIDTransport>(std::nullopt, std::nullopt, bus);
  std::shared_ptr<HIDTransport> secondary = std::make_shared<HIDTransport>(std::nullopt, std::nullopt, bus);
  bool openrgb_connected = true;
  std::vector<std::pair<std::string, size_t>> openrgb_sent;
  BlackoutOutputs outputs;
};

// The second call must write again even though everything is already dark; a blackout is not
// skipped as a repeat.
TEST(Blackout, PowersTheControllerOffAndBlacksOutTheDeskLightEachTime) {
  BlackoutRig rig;
  send_blackout_once(rig.outputs);
  send_blackout_once(rig.outputs);
  const std::vector<Bytes> to_controller = rig.controller->written();
  ASSERT_EQ(to_controller.size(), 2u);
  EXPECT_EQ(rig.controller->power(), false);
  // Drops the leading report id to compare the bare packet.
  for (const Bytes& report : to_controller) EXPECT_EQ(Bytes(report.begin() + 1, report.end()), build_power_packet(false));

  const std::vector<Bytes> to_desk = rig.desk->written();
  ASSERT_EQ(to_desk.size(), 2u);
  for (const Bytes& report : to_desk) {
    ASSERT_EQ(report.size(), 1u + 183u);  // report id 0, then the packet
    EXPECT_EQ(Bytes(report.begin(), report.begin() + 4), (Bytes{0, 2, 180, 0}));
    // Skips the report id and the three header bytes, leaving 180 colour bytes.
    EXPECT_TRUE(std::all_of(report.begin() + 4, report.end(), [](uint8_t b) { return b == 0; }));
  }
}

// The primary route still ends at the simulated controller, but its device is now generic, so a
// black frame for two LEDs arrives there instead of a power packet. With zero LEDs nothing is
// written, not even a bare header.
TEST(Blackout, AGenericPrimaryDeviceGetsABlackFrameUnlessItHasNoLeds) {
  BlackoutRig rig;
  rig.outputs.primary_device = device_with(2);
  // The secondary device stays set, which shows that a device alone does not make a route usable.
  rig.outputs.secondary_transport.reset();
  send_blackout_once(rig.outputs);
  EXPECT_EQ(rig.controller->written(), (std::vector<Bytes>{{0, 2, 6, 0, 0, 0, 0, 0, 0, 0}}));
  // Forgets the first frame so that the emptiness check below sees only the second call.
  rig.controller->clear_written();
  rig.outputs.primary_device = device_with(0);
  send_blackout_once(rig.outputs);
  EXPECT_TRUE(rig.controller->written().empty());
  EXPECT_TRUE(rig.desk->written().empty());  // a route without transport is left alone
}

// The first device throws and the third must still get its frame. The second has no LEDs and is
// never passed to the hook. Each frame is as long as its device, 4 and 7 here.
TEST(Blackout, EveryOpenRgbDeviceIsBlackedOutEvenWhenOneFails) {
  BlackoutRig rig;
  rig.outputs.openrgb_devices = {device_with(4, PROTOCOL_LEGACY, "openrgb-0"), device_with(0, PROTOCOL_LEGACY, "openrgb-1"),
                                 device_with(7, PROTOCOL_LEGACY, "openrgb-2")};
  send_blackout_once(rig.outputs);
  EXPECT_EQ(rig.openrgb_sent, (std::vector<std::pair<std::string, size_t>>{{"openrgb-0", 4}, {"openrgb-2", 7}}));
}

TEST(Blackout, OpenRgbIsSkippedWithoutAConnectionAndNothingAtAllIsSentWithoutOutputs) {
  BlackoutRig rig;
  // The hook reads this flag when called, so changing it after construction takes effect.
  rig.openrgb_connected = false;
  rig.outputs.openrgb_devices = {device_with(4, PROTOCOL_LEGACY, "openrgb-3")};
  send_blackout_once(rig.outputs);
  EXPECT_TRUE(rig.openrgb_sent.empty());

  // Only send_openrgb is set here; the blackout has to cope with the other hooks being empty.
  BlackoutOutputs none;
  none.send_openrgb = [](const std::string&, const LedFrame&) -> bool { throw std::logic_error("not expected"); };
  send_blackout_once(none);
}

}  // namespace
}  // namespace brilvane
