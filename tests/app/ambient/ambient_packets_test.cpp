// The two colour-segment reports of an ambient frame and the payload tasks that carry them.
#include "app/ambient/ambient_packets.h"

#include <gtest/gtest.h>

#include "app/ambient/ambient_link_state.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

// Checks how an LED frame becomes two colour-segment reports and the task that carries them, along
// with the one-shot tasks, the frame interval and the link's palette bookkeeping. A frame is
// fitted to 38 pixels and split 19 and 19, optionally after a layout map that depends on the edge
// count from a callback. This helper gives neighbouring pixels different red and green values, so
// a shifted or swapped pixel shows up in a comparison.
LedFrame numbered(int count) {
  LedFrame frame;
  for (int i = 0; i < count; ++i) frame.push_back(Rgb{uint8_t(i + 1), uint8_t(100 + i), 7});
  return frame;
}

// Pixel `i` of a colour-segment report.
Rgb pixel_of(const std::vector<uint8_t>& report, size_t i) {
  // Each pixel takes three bytes after the header. The index counts within one report, so frame
  // pixel 37 is pixel 18 of the second report (37 - 19).
  const size_t at = AMBIENT_PAYLOAD_OFFSET + 3 * i;
  return Rgb{report[at], report[at + 1], report[at + 2]};
}

TEST(AmbientPackets, TwoSegmentReportsOfNineteenPixels) {
  // With four edges the map leaves the 38 pixels as they are, so each report must equal one built
  // straight from its half of the frame.
  const AmbientLayoutFit four_edges([] { return 4; });
  const LedFrame frame = numbered(38);
  const AmbientColorPackets out = _ambient_color_packets(frame, four_edges);
  ASSERT_EQ(out.packets.size(), 2u);
  EXPECT_EQ(out.labels, (std::vector<std::string>{"0x02", "0x03"}));
  EXPECT_EQ(out.packets[0], build_color_segment_packet(0, std::span<const Rgb>(frame).first(19)));
  EXPECT_EQ(out.packets[1], build_color_segment_packet(1, std::span<const Rgb>(frame).subspan(19)));
  EXPECT_EQ(out.packets[0][2], AMBIENT_CMD_DATA_FIRST);
  EXPECT_EQ(out.packets[1][2], AMBIENT_CMD_DATA_SECOND);
  EXPECT_EQ(out.packets[1].size(), HID_REPORT_SIZE);
}

TEST(AmbientPackets, LayoutMapOnlyWhenAsked) {
  const AmbientLayoutFit three_edges([] { return 3; });
  const LedFrame frame(38, Rgb{255, 255, 255});
  const auto mapped = _ambient_color_packets(frame, three_edges);
  EXPECT_EQ(pixel_of(mapped.packets[1], 18), (Rgb{0, 0, 0})) << "pixel 37 is dark on three edges";
  EXPECT_EQ(pixel_of(mapped.packets[1], 6), (Rgb{255, 255, 255})) << "pixel 25 is lit";
  // The false skips the layout map. Forty pixels are cut to 38, and frame pixel 37, which the
  // three-edge map would darken, keeps its colour.
  const auto unmapped = _ambient_color_packets(numbered(40), three_edges, false);
  EXPECT_EQ(pixel_of(unmapped.packets[1], 18), numbered(38)[37]) << "fitted to 38 only";
  // Twenty pixels fill the first report and pixel 0 of the second, so pixel 1 of the second is
  // black padding.
  const auto short_frame = _ambient_color_packets(numbered(20), three_edges, false);
  EXPECT_EQ(pixel_of(short_frame.packets[1], 1), (Rgb{0, 0, 0}));
}

TEST(AmbientPackets, ColourFrameTakesGammaThenFitThenBrightness) {
  const OutputGamma gamma(2.2);
  // 128 -> 56 by gamma, then halved to 28; the 39th pixel is cut, a short frame padded.
  const LedFrame out = ambient_color_frame(LedFrame(39, Rgb{128, 1, 0}), gamma, 0.5);
  EXPECT_EQ(out, LedFrame(38, Rgb{28, 0, 0})) << "gamma takes 1 to 0 before the brightness floor";
  EXPECT_EQ(ambient_color_frame({{200, 100, 3}}, OutputGamma(1.0), 0.5).size(), 38u);
  // Gamma 1.0 leaves the colours alone, so the halving is seen by itself: 3 becomes 1.5 and is cut
  // to 1, not rounded up.
  EXPECT_EQ(ambient_color_frame({{200, 100, 3}}, OutputGamma(1.0), 0.5)[0], (Rgb{100, 50, 1}));
}

TEST(AmbientLinkState, PaletteRequestsAndBookkeeping) {
  AmbientLinkState link;
  // A new link starts with a request pending, so the first palette goes out without anyone asking.
  // Taking the request clears it.
  EXPECT_TRUE(link.take_palette_send_request());
  EXPECT_FALSE(link.take_palette_send_request());
  link.request_palette_hid_send();
  link.request_palette_hid_send();
  EXPECT_TRUE(link.take_palette_send_request());
  EXPECT_FALSE(link.take_palette_send_request()) << "several requests give one send";
  const LedFrame frame(38, Rgb{1, 2, 3});
  link.record_palette_sent(frame);
  // The key holds three bytes per pixel, 38 * 3 = 114, so byte 113 is the blue of the last pixel.
  ASSERT_EQ(link._ambient_palette_sent_final_key.load()->size(), 114u);
  EXPECT_EQ((*link._ambient_palette_sent_final_key.load())[113], 3);
  EXPECT_EQ(*link._ambient_palette_last_frame.load(), frame);
}

TEST(AmbientPackets, OneShotTasks) {
  const HIDPayloadTaskPtr power = ambient_power_on_task();
  EXPECT_EQ(power->packets, std::vector<std::vector<uint8_t>>{build_power_packet(true)});
  EXPECT_EQ(power->packet_labels, std::vector<std::string>{"power"});
  EXPECT_EQ(power->label, "ambient_power_on");
  EXPECT_TRUE(power->trace_tag.empty());
  const HIDPayloadTaskPtr mode = ambient_set_mode_task({1, 0, 16});
  EXPECT_EQ(mode->packets, std::vector<std::vector<uint8_t>>{build_mode_packet(1, 0, 16)});
  EXPECT_EQ(mode->packet_labels, std::vector<std::string>{"mode"});
  EXPECT_EQ(mode->label, "ambient_mode");
  EXPECT_DOUBLE_EQ(mode->interval_s, 0.0);
}

// The interval is the longer of 1/rate and 1/cap, and a cap of 0.0 means none. A positive cap
// below 1 counts as 1: 0.5 gives 1.0 s, not 2.0 s.
TEST(AmbientPackets, FrameIntervalIsOnlyLengthenedByACap) {
  EXPECT_DOUBLE_EQ(ambient_frame_interval_s(30.0, 0.0), 1.0 / 30.0);
  EXPECT_DOUBLE_EQ(ambient_frame_interval_s(30.0, 15.0), 1.0 / 15.0);
  EXPECT_DOUBLE_EQ(ambient_frame_interval_s(10.0, 15.0), 0.1);
  EXPECT_DOUBLE_EQ(ambient_frame_interval_s(30.0, 0.5), 1.0);
}

TEST(AmbientPackets, ColourTaskFieldsInOrder) {
  const AmbientLayoutFit four_edges([] { return 4; });
  const HIDPayloadTaskPtr task = ambient_color_task(
      _ambient_color_packets(numbered(38), four_edges),
      {.ui_mode = "screen", .capture_on = false, .render_ms = 1.23456, .fps_cap = 30.0, .interval_s = 1.0 / 30});
  EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"0x02", "0x03"}));
  EXPECT_EQ(task->label, "ambient:screen");
  EXPECT_EQ(task->trace_tag, "ambient");
  EXPECT_DOUBLE_EQ(task->interval_s, 1.0 / 30);
  EXPECT_DOUBLE_EQ(task->packet_interval_s, 0.01);
  // Comparing the dumped text pins the order of the fields and their rounding as well: 1.23456 is
  // written as 1.235, and the cap keeps one decimal.
  EXPECT_EQ(task->trace_fields.dump(), R"({"mode":"screen","capture":"off","render_ms":"1.235","fps_cap":"30.0"})");
}

}  // namespace
}  // namespace brilvane
