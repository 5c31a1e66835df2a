// The monitor strip's screen mode from end to end on the test X server: a known picture on the
// screen, the real screen sampler, the controller's output loop and ambient path, and the
// simulated controller that records the two colour-segment reports it receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/required_service.h"
#include "support/x11_test_screen.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::X11TestScreen;

bool near(Rgb a, Rgb b) {
  const auto close = [](int x, int y) { return std::abs(x - y) <= 12; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

TEST(ScreenModeEndToEnd, DisplayEdgesBecomeTheControllersColourSegments) {
  const auto screen = X11TestScreen::connect();
  BRILVANE_NEEDS_SERVICE(!screen, "no X server on DISPLAY; run under scripts/test.sh (it starts Xvfb)");
  testing::paint_edge_picture(*screen);
  const MonitorRect area = screen->screen();
  const auto picture = [&](int x, int y) { return testing::edge_picture_colour(x, y, area.width, area.height); };

  // A sampling band as deep as the picture's edge bands, so each edge reads one colour.
  auto c = make_test_controller(
      {.settings = {{"capture", {{"ambient_edge_percent", 10}}}}, .clock = make_steady_clock()});
  AppControllerTestPeer peer(*c);
  auto controller = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
  c.hid_bus->attach(controller);
  c->discover_devices();
  ASSERT_TRUE(peer.has_primary_route()) << "the controller is identified as the primary route";

  // The middle pixel of each edge: right (bottom to top), top (right to left), left (top to
  // bottom), bottom (left to right).
  struct Probe {
    size_t pixel;
    Rgb expected;
  };
  const Probe probes[] = {{3, picture(area.width - 1, area.height / 2)},
                          {12, picture(area.width / 2, 0)},
                          {22, picture(0, area.height / 2)},
                          {31, picture(area.width / 2, area.height - 1)}};
  c->start();
  const bool matched = test::eventually([&] {
    const auto colours = controller->last_colour_frame();
    if (!colours) return false;
    for (const Probe& probe : probes) {
      if (!near((*colours)[probe.pixel], probe.expected)) return false;
    }
    return true;
  });
  c->stop();
  EXPECT_TRUE(matched);
  const auto colours = controller->last_colour_frame();
  ASSERT_TRUE(colours.has_value()) << "no colour-segment reports arrived";
  for (const Probe& probe : probes) {
    const Rgb got = (*colours)[probe.pixel];
    EXPECT_TRUE(near(got, probe.expected)) << "pixel " << probe.pixel << ": " << int(got.r) << "," << int(got.g) << ","
                                           << int(got.b);
  }
  EXPECT_EQ(controller->power(), false) << "stop turned the controller off";
  EXPECT_EQ(c->get_capture_status().source, "auto");
}

}  // namespace
}  // namespace brilvane
