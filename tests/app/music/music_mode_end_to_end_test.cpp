// The monitor strip's music mode from end to end on the test sound server: a tone played into the
// PulseAudio null sink, the real audio analyser on the sink's monitor, the controller's output loop
// and music visualiser, and the simulated ambient controller that records the colour reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/native_wasapi_loopback.h"
#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/required_service.h"
#include "support/tone_player.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;
using testing::make_test_controller;

// The brightest channel of the last colour frame, or none before one arrived.
std::optional<int> last_frame_peak(const SimulatedAmbientController& controller) {
  const std::optional<LedFrame> frame = controller.last_colour_frame();
  if (!frame) return std::nullopt;
  int peak = 0;
  for (const Rgb& c : *frame) peak = std::max({peak, int{c.r}, int{c.g}, int{c.b}});
  return peak;
}

constexpr int DARK = 8;
constexpr int LIT = 64;

TEST(MusicModeEndToEnd, ToneLightsTheStripAndSilenceLeavesItDark) {
  const std::string sink = testing::test_sink();
  BRILVANE_NEEDS_SERVICE(sink.empty() || NativeWasapiLoopback::list_render_devices().empty(),
                         "no PulseAudio test sink (run under scripts/test_services.sh)");
  auto c = make_test_controller({.clock = make_steady_clock()});
  AppControllerTestPeer peer(*c);
  auto controller = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
  c.hid_bus->attach(controller);
  c->discover_devices();
  ASSERT_TRUE(peer.has_primary_route()) << "the controller is identified as the primary route";
  c->set_audio_source("pc");
  c->set_group_profile("monitor_strip",
                       {.mode = "wave", .mode_params = Json{{"transport_ui_mode", "music"}, {"audio_source", "pc"}}});
  c->start();

  // Silence before the tone: the reports flow, and they stay dark.
  const bool reports_flow = test::eventually([&] { return last_frame_peak(*controller).has_value(); });
  std::this_thread::sleep_for(500ms);
  const std::optional<int> silent_peak = last_frame_peak(*controller);

  std::optional<int> playing_peak;
  {
    testing::TonePlayer tone(sink, 2000.0, 3.0, ::testing::TempDir());
    ASSERT_TRUE(tone.started());
    test::eventually([&] {
      playing_peak = last_frame_peak(*controller);
      return playing_peak && *playing_peak >= LIT;
    });
  }
  const std::optional<LedFrame> preview = c->get_latest_music_preview_frame();
  // Silence after the tone: the strip fades back to dark and stays there.
  std::optional<int> after_peak;
  const bool dark_again = test::eventually(
      [&] {
        after_peak = last_frame_peak(*controller);
        return after_peak && *after_peak <= DARK;
      },
      10s);
  std::this_thread::sleep_for(500ms);
  const std::optional<int> still_peak = last_frame_peak(*controller);
  c->stop();

  ASSERT_TRUE(reports_flow) << "no colour-segment reports arrived";
  ASSERT_TRUE(silent_peak.has_value());
  EXPECT_LE(*silent_peak, DARK) << "the strip is dark in silence";
  ASSERT_TRUE(playing_peak.has_value());
  EXPECT_GE(*playing_peak, LIT) << "the tone lights the strip";
  EXPECT_TRUE(dark_again) << "the strip is dark again after the tone; last peak " << after_peak.value_or(-1);
  ASSERT_TRUE(still_peak.has_value());
  EXPECT_LE(*still_peak, DARK) << "and stays dark in silence";
  ASSERT_TRUE(preview.has_value()) << "the window's preview follows the strip";
  EXPECT_EQ(controller->mode(), (std::array<uint8_t, 3>{0, 0, 1})) << "PC music is streamed in screen mode";
  EXPECT_EQ(controller->power(), false) << "stop turned the controller off";
}

}  // namespace
}  // namespace brilvane
