/*
 * Drives the screen sampler against a fake capture world and a hand-moved clock. Starting only
 * permits capturing: the first capture opens a back-end in the order its source prescribes, and
 * later ones reuse it, repeat the cached frame within one period, or fall back when it fails.
 * Duplication back-ends are retired for later reuse and back off after failures, while plain
 * contexts are closed and reopened. Switching source, display or thread passes through the same
 * handling, so the tests follow the status, the counters of the fake world and the identity of
 * returned frames.
 */
#include "engine/screen_sampler.h"

#include <cmath>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "engine/synthetic_frame.h"
#include "support/fake_screen_capture.h"

namespace brilvane {
namespace {

using testing::DuplicatorGrab;
using testing::FakeCaptureWorld;
using testing::SamplerClock;

constexpr double kPeriod = 1.0 / 32;  // capture_fps 32: an exactly representable period

// Sets or clears the switch of the duplication path for one scope.
class DuplicationSwitch {
 public:
  // A null value means that the variable is absent, which the sampler treats differently from "0".
  // The sampler has to capture within this object's scope to see the setting.
  explicit DuplicationSwitch(const char* value) {
    if (value)
      setenv("QUORVALE_USE_DXCAM", value, 1);
    else
      unsetenv("QUORVALE_USE_DXCAM");
  }
  // The environment belongs to the whole process, so the variable is removed again to keep one
  // case from steering the next.
  ~DuplicationSwitch() { unsetenv("QUORVALE_USE_DXCAM"); }
};

// Holds the fake world and the clock that a sampler works on. Declare the rig before its samplers,
// so that they are destroyed first, while world and clock still exist.
struct Rig {
  FakeCaptureWorld world;
  SamplerClock clock;
  // Samplers deliver 32 x 18 frames with an edge ratio of 0.1. The full flag selects whether the
  // platform offers the whole back-end table or just the basic plain path.
  std::unique_ptr<ScreenSampler> make(const std::string& source = "auto", bool full = true, Json fps = 32) {
    return std::make_unique<ScreenSampler>(std::pair{32, 18}, 0.1, source, fps, world.platform(full), clock.fn());
  }
  // The default step is one period at 32 frames a second, just enough for the next capture to pass
  // the rate limit.
  void advance(double seconds = kPeriod) { clock.now += seconds; }
};

// An empty buffer counts as not solid; otherwise a frame without pixels would pass every colour
// check.
bool is_solid(const ScreenFrame& frame, Rgb colour) {
  for (size_t i = 0; i < frame.rgb.size(); i += 3)
    if (frame.rgb[i] != colour.r || frame.rgb[i + 1] != colour.g || frame.rgb[i + 2] != colour.b) return false;
  return !frame.rgb.empty();
}

TEST(ScreenSampler, NewSamplerStatusAndClampedSettings) {
  Rig rig;
  auto sampler = rig.make("auto", true, 30);
  EXPECT_EQ(sampler->get_capture_status().to_json().dump(),
            R"({"source":"auto","backend":"none","note":"","capture_fps":30,"dxcam_failures":0,"dxcam_last_error":""})");

  // The edge ratio is held between 0.01 and 0.45, and NaN, which no comparison can order, ends at
  // 0.45.
  for (auto [given, stored] : {std::pair{0.5, 0.45}, {0.001, 0.01}, {std::nan(""), 0.45}})
    EXPECT_EQ(ScreenSampler({32, 18}, given, "auto", 30, rig.world.platform(), rig.clock.fn()).edge_ratio(), stored);
  // Rates are cut to whole numbers and held between 5 and 240: 29.9 gives 29, 2 gives 5. Numeric
  // text is accepted, while other text, infinity and arrays throw.
  for (auto [given, stored] : {std::pair{Json(2), 5}, {Json(1000), 240}, {Json(29.9), 29}, {Json("12"), 12}})
    EXPECT_EQ(rig.make("auto", true, given)->get_capture_status().capture_fps, stored) << given;
  EXPECT_THROW(rig.make("auto", true, "fast"), std::invalid_argument);
  EXPECT_THROW(rig.make("auto", true, std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(ScreenSampler({0, 18}, 0.1, "auto", 30, rig.world.platform(), rig.clock.fn()), std::invalid_argument);
  EXPECT_THROW(sampler->set_capture_fps(Json::array()), std::invalid_argument);
  // The refused array must leave the earlier rate in place.
  EXPECT_EQ(sampler->get_capture_status().capture_fps, 30);
  sampler->set_capture_fps(15);
  EXPECT_EQ(sampler->get_capture_status().capture_fps, 15);

  // The setter compares names exactly, so a capital letter or a leading space turns the source
  // into "auto".
  for (auto [given, stored] : {std::pair{"DXGI", "auto"}, {" gdi", "auto"}, {"wgc", "wgc"}, {"gdi", "gdi"}}) {
    sampler->set_capture_source(given);
    EXPECT_EQ(sampler->get_capture_status().source, stored);
  }
  // Only the exact word "edge" selects edge mode; other spellings mean the full picture.
  for (auto [given, stored] : {std::pair{"edge", "edge"}, {"Edge", "full"}, {"edge ", "full"}, {"", "full"}}) {
    sampler->set_sample_mode(given);
    EXPECT_EQ(sampler->sample_mode(), stored);
  }
}

TEST(ScreenSampler, OpensTheBackEndsInTheOrderOfItsSource) {
  // One row of the table: the requested source, the switch (null for unset), whether the full
  // back-end table exists, how many context openings fail first, and the status expected after one
  // capture.
  struct Case {
    std::string source;
    const char* switch_value;
    bool full;
    int failing_context_opens;
    std::string backend, note;
  };
  // In "auto" the order is duplication, the WGC fallback, the GDI fallback, then the synthetic
  // picture. Duplication runs only when the switch is unset or exactly "1"; " 1" and "true" turn
  // it off. With two failing openings both plain paths are used up and "mock" remains. The
  // constructor keeps "DXGI" as given, unlike the setter, and such an unknown source gets the
  // basic plain path.
  const Case cases[] = {
      {"auto", nullptr, true, 0, "dxcam", "X11 SHM (output 0)"},
      {"auto", "1", true, 0, "dxcam", "X11 SHM (output 0)"},
      {"auto", "0", true, 0, "mss-wgc fallback", "X11 GetImage (WGC Fallback)"},
      {"auto", " 1", true, 0, "mss-wgc fallback", "X11 GetImage (WGC Fallback)"},
      {"auto", "", true, 1, "mss-gdi fallback", "X11 GetImage (GDI Fallback)"},
      {"auto", "0", true, 2, "mock", "mock"},
      {"dxgi", "true", true, 0, "mss-dxgi fallback", "X11 GetImage (DXGI Fallback)"},
      {"dxgi", nullptr, true, 0, "dxcam", "X11 SHM (output 0)"},
      {"wgc", nullptr, true, 0, "mss-wgc emulation", "X11 GetImage (WGC Emulation)"},
      {"gdi", nullptr, true, 0, "mss-gdi", "X11 GetImage (GDI)"},
      {"DXGI", nullptr, true, 0, "mss-mss", "X11 GetImage"},
      {"auto", nullptr, false, 0, "mss-mss", "X11 GetImage"},
  };
  for (const Case& c : cases) {
    // The switch must be set before the sampler captures, since the choice of back-end depends on
    // it.
    DuplicationSwitch env(c.switch_value);
    Rig rig;
    rig.world.failing_context_opens = c.failing_context_opens;
    auto sampler = rig.make(c.source, c.full);
    sampler->start();
    EXPECT_EQ(sampler->get_capture_status().backend, "none") << "start opens nothing";
    sampler->capture();
    const CaptureStatus status = sampler->get_capture_status();
    EXPECT_EQ(status.backend, c.backend) << c.source << " " << (c.switch_value ? c.switch_value : "unset");
    EXPECT_EQ(status.note, c.note) << c.source;
    EXPECT_EQ(status.source, c.source);
  }
}

TEST(ScreenSampler, RateLimitReturnsTheCachedFrameObject) {
  Rig rig;
  auto sampler = rig.make("gdi");
  sampler->start();
  // The returned pointers are compared, not the pixels, so equality proves that the cached frame
  // was handed out without a new grab.
  const ScreenFramePtr first = sampler->capture();
  rig.advance(0.010);
  EXPECT_EQ(sampler->capture(), first);
  EXPECT_EQ(rig.world.grabbed.size(), 1u);
  rig.advance(kPeriod - 0.010);
  EXPECT_NE(sampler->capture(), first);
  EXPECT_EQ(rig.world.grabbed.size(), 2u);

  sampler->set_capture_fps(5);
  // 1/32 s is now well inside the period, so the new rate applies to the very next capture without
  // a restart.
  rig.advance(kPeriod);
  sampler->capture();
  EXPECT_EQ(rig.world.grabbed.size(), 2u) << "at 5 frames a second, one period is 0.2 s";
}

TEST(ScreenSampler, WithoutABackEndDeliversSyntheticFrames) {
  Rig rig;
  // A sampler that was not started delivers synthetic frames and does not try to open anything.
  auto idle = rig.make();
  const ScreenFramePtr frame = idle->capture();
  EXPECT_EQ(frame->rgb, synthetic_frame(32, 18, 0.0).rgb);
  EXPECT_EQ(idle->get_capture_status().backend, "none");
  EXPECT_EQ(rig.world.context_open_attempts, 0);

  DuplicationSwitch env("0");
  rig.world.failing_context_opens = 1000;
  auto failing = rig.make();
  failing->start();
  // The synthetic picture depends on elapsed time, so moving the clock by 2.5 s must give the
  // frame drawn for 2.5.
  rig.advance(2.5);
  EXPECT_EQ(failing->capture()->rgb, synthetic_frame(32, 18, 2.5).rgb);
  EXPECT_EQ(failing->get_capture_status().backend, "mock");
  const int attempts = rig.world.context_open_attempts;
  rig.advance();
  failing->capture();
  EXPECT_EQ(rig.world.context_open_attempts, attempts + 2) << "every capture tries both plain paths again";
}

TEST(ScreenSampler, CapturedImagesAreReducedInRedGreenBlueAndMaskedInEdgeMode) {
  // Both paths must arrive at the same channel order. Three different channel values make a swap
  // of red and blue visible.
  for (const std::string source : {"auto", "gdi"}) {
    Rig rig;
    rig.world.colour = {200, 100, 50};
    auto sampler = rig.make(source);
    sampler->start();
    const ScreenFramePtr frame = sampler->capture();
    EXPECT_EQ(frame->width, 32);
    EXPECT_EQ(frame->height, 18);
    EXPECT_TRUE(is_solid(*frame, {200, 100, 50})) << source;

    sampler->set_sample_mode("edge");
    rig.advance();
    const ScreenFramePtr masked = sampler->capture();
    // The corner lies in the kept border, while (16, 9), the middle of a 32 x 18 frame, is blacked
    // out.
    EXPECT_EQ(masked->pixel(0, 0)[0], 200);
    EXPECT_EQ(masked->pixel(16, 9)[0], 0);
  }
}

TEST(ScreenSampler, DuplicationGrabErrorRetiresAndFallsBackForGood) {
  Rig rig;
  auto sampler = rig.make("auto");
  sampler->start();
  const ScreenFramePtr first = sampler->capture();
  ASSERT_EQ(sampler->get_capture_status().backend, "dxcam");

  rig.world.next_grab = DuplicatorGrab::error;
  rig.advance();
  // The failing capture repeats the last good frame instead of a synthetic one, so the picture
  // does not jump while the back-end is replaced.
  EXPECT_EQ(sampler->capture(), first);
  CaptureStatus status = sampler->get_capture_status();
  EXPECT_EQ(status.dxcam_failures, 1);
  EXPECT_EQ(status.dxcam_last_error, "FakeLost: access lost");
  EXPECT_EQ(status.backend, "none");
  // A failed grab sets a wait of 1.5 s, and the duplicator is put aside as retired, not closed on
  // the spot.
  EXPECT_DOUBLE_EQ(sampler->dxcam_retry_after(), rig.clock.now + 1.5);
  EXPECT_EQ(sampler->retired_backend_count(), 1u);

  rig.world.next_grab = DuplicatorGrab::image;
  // 0.1 s lies inside the wait, so duplication is skipped although the fake would deliver images
  // again.
  rig.advance(0.1);
  sampler->capture();
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-wgc fallback");
  // The wait is over by now, yet a working fallback is not given up for a new duplication attempt;
  // the single recorded opening confirms it.
  rig.advance(2.0);
  sampler->capture();
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-wgc fallback") << "the fallback stays while it works";
  EXPECT_EQ(rig.world.opened_outputs.size(), 1u);
}

TEST(ScreenSampler, DuplicationOpeningsBackOffUntilOneSucceeds) {
  Rig rig;
  rig.world.failing_opens = 1000;
  rig.world.outputs = {{0, 1920, 1080, true}, {1, 1280, 1024, false}};
  auto sampler = rig.make("dxgi");
  sampler->start();
  // A working fallback would be kept, so a plain capture would not try duplication again. Stopping
  // closes the fallback and forces a fresh choice of back-end.
  auto reopen = [&] {
    sampler->stop();
    sampler->start();
    sampler->capture();
  };
  // The wait doubles with each failed opening, starting at 0.5 s, and stays at 8 s from the fifth
  // failure on.
  const double backoffs[] = {0.5, 1.0, 2.0, 4.0, 8.0, 8.0};
  for (size_t i = 0; i < std::size(backoffs); ++i) {
    // Goes to the end of the current wait, and at least one period ahead, so that each round makes
    // exactly one real opening attempt.
    rig.clock.now = std::max(rig.clock.now + kPeriod, sampler->dxcam_retry_after());
    reopen();
    EXPECT_EQ(sampler->get_capture_status().dxcam_failures, static_cast<int>(i + 1));
    EXPECT_DOUBLE_EQ(sampler->dxcam_retry_after() - rig.clock.now, backoffs[i]) << i;
    EXPECT_EQ(sampler->get_capture_status().backend, "mss-dxgi fallback");
  }
  EXPECT_EQ(sampler->get_capture_status().dxcam_last_error, "FakeOpen: cannot duplicate output 0");

  // 0.01 s before the wait ends the opening is skipped, so neither the failure count nor the wait
  // may grow.
  rig.clock.now = sampler->dxcam_retry_after() - 0.01;
  reopen();
  EXPECT_EQ(sampler->get_capture_status().dxcam_failures, 6) << "a refused attempt counts nothing";

  // One success clears the failure count and the error text, so a later failure counts from one
  // again.
  rig.world.failing_opens = 0;
  sampler->set_display_index(1);
  rig.clock.now = sampler->dxcam_retry_after();
  reopen();
  CaptureStatus status = sampler->get_capture_status();
  EXPECT_EQ(status.backend, "dxcam");
  EXPECT_EQ(status.note, "X11 SHM (output 1)");
  EXPECT_EQ(status.dxcam_failures, 0);
  EXPECT_EQ(status.dxcam_last_error, "");

  rig.world.next_grab = DuplicatorGrab::error;
  rig.advance();
  sampler->capture();
  EXPECT_EQ(sampler->get_capture_status().dxcam_failures, 1);
  // A lost grab waits 1.5 s even as the first failure, where a first failed opening waits 0.5 s.
  EXPECT_DOUBLE_EQ(sampler->dxcam_retry_after(), rig.clock.now + 1.5);

  // Setting the source again resets the wait even when the source is the same, so the user's
  // choice is tried without delay.
  sampler->set_capture_source("dxgi");
  EXPECT_EQ(sampler->dxcam_retry_after(), 0.0);
  EXPECT_EQ(sampler->get_capture_status().dxcam_failures, 1) << "a new source clears only the wait";
}

// A failed duplication opening clears the owner it had just recorded, so the plain path opened
// right after it is replaced once more at the next capture, this time for good.
TEST(ScreenSampler, FallbackAfterAFailedOpeningSettlesOnTheSecondCapture) {
  Rig rig;
  // Only the first duplication opening fails, so a second attempt would succeed. One period is
  // 1/32 s against a wait of 0.5 s, which keeps the second capture on the plain path.
  rig.world.failing_opens = 1;
  auto sampler = rig.make("auto");
  sampler->start();
  sampler->capture();
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-wgc fallback");
  EXPECT_EQ(rig.world.contexts_opened, 1);
  rig.advance();
  sampler->capture();
  EXPECT_EQ(rig.world.contexts_closed, 1);
  EXPECT_EQ(rig.world.contexts_opened, 2);
  EXPECT_EQ(sampler->get_capture_status().dxcam_failures, 1) << "the duplication path was still backing off";
  // From the third capture on the same context is reused, so the count of openings stays at two.
  rig.advance();
  sampler->capture();
  EXPECT_EQ(rig.world.contexts_opened, 2);
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-wgc fallback");
}

TEST(ScreenSampler, DuplicationWithoutNewImageRepeatsThePreviousFrame) {
  Rig rig;
  auto sampler = rig.make("dxgi");
  sampler->start();
  const ScreenFramePtr first = sampler->capture();
  // No new image is not an error: the previous frame object is returned again and the back-end
  // stays in use.
  rig.world.next_grab = DuplicatorGrab::nothing;
  rig.advance();
  EXPECT_EQ(sampler->capture(), first);
  const int grabs = rig.world.duplicator_grabs;
  // 0.01 s after the repeat is still inside the period, so the duplicator must not be asked again.
  rig.advance(0.01);
  EXPECT_EQ(sampler->capture(), first);
  EXPECT_EQ(rig.world.duplicator_grabs, grabs) << "the repeat counts as a capture for the rate limit";
}

TEST(ScreenSampler, AnotherDisplayOrAHandedBackDuplicatorGivesAFullNewGrab) {
  Rig rig;
  const Rgb left{200, 0, 0};
  const Rgb right{0, 0, 200};
  rig.world.outputs = {{0, 1920, 1080, true}, {1, 1280, 1024, false}};
  rig.world.output_colours = {{0, left}, {1, right}};
  // In this mode the fake duplicator reports an image only when something changed. A sampler that
  // returns to a duplicator it used before has to obtain a full picture all the same, or it would
  // show the other display's frame.
  rig.world.next_grab = DuplicatorGrab::changes_only;  // the screen stands still throughout
  auto sampler = rig.make("dxgi");
  sampler->start();
  EXPECT_TRUE(is_solid(*sampler->capture(), left));
  rig.advance();
  EXPECT_TRUE(is_solid(*sampler->capture(), left)) << "nothing new: the previous frame";

  sampler->set_display_index(1);
  rig.advance();
  EXPECT_TRUE(is_solid(*sampler->capture(), right));
  sampler->set_display_index(0);
  rig.advance();
  EXPECT_TRUE(is_solid(*sampler->capture(), left)) << "the first display again, not the frame of the other";
  EXPECT_EQ(rig.world.opened_outputs, (std::vector<int>{0, 1})) << "the first duplicator was handed back";

  sampler->stop();  // a power cycle keeps the duplicator; the new loop thread gets it back
  sampler->start();
  rig.advance();
  // The capture runs on a thread other than the one that opened the duplicator. Joining at once
  // keeps the captured references valid and the steps in order.
  std::thread([&] { EXPECT_TRUE(is_solid(*sampler->capture(), left)); }).join();
}

TEST(ScreenSampler, PlainGrabErrorClosesTheContextAndShowsTheSyntheticFrame) {
  Rig rig;
  auto sampler = rig.make("gdi");
  sampler->start();
  sampler->capture();
  rig.world.fail_grab = true;
  // The fake clock counts from 1000, so 1003 stands for 3 s of elapsed time and must match the
  // synthetic frame for 3.0.
  rig.clock.now = 1003.0;
  EXPECT_EQ(sampler->capture()->rgb, synthetic_frame(32, 18, 3.0).rgb);
  EXPECT_EQ(rig.world.contexts_closed, 1);
  EXPECT_EQ(sampler->get_capture_status().backend, "none");
  // Plain path errors do not count as duplication failures and set no wait, so the very next
  // capture opens a new context.
  EXPECT_EQ(sampler->get_capture_status().dxcam_failures, 0);
  rig.world.fail_grab = false;
  rig.advance();
  sampler->capture();
  EXPECT_EQ(rig.world.contexts_opened, 2);
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-gdi");
}

TEST(ScreenSampler, DisplayIndexPastTheLastDisplayTakesTheLast) {
  Rig rig;
  const MonitorRect second{1920, 0, 1280, 1024};
  // Entry 0 is the whole desktop, so display n is entry n + 1. Two real displays exist here, and
  // index 3 ends at the last of them.
  rig.world.monitors = {{0, 0, 3200, 1080}, {0, 0, 1920, 1080}, second};
  auto sampler = rig.make("gdi");
  sampler->set_display_index(3);
  // The index is stored as requested and limited only when grabbing, while a negative one becomes
  // 0 at once.
  EXPECT_EQ(sampler->display_index(), 3);
  sampler->start();
  sampler->capture();
  ASSERT_FALSE(rig.world.grabbed.empty());
  EXPECT_EQ(rig.world.grabbed.back(), second);
  sampler->set_display_index(-3);
  EXPECT_EQ(sampler->display_index(), 0);
  // Even this change of display drops the open back-end; the next capture would open one for the
  // new index.
  EXPECT_EQ(sampler->get_capture_status().backend, "none");
}

// A capture from another thread must not use the first thread's back-end. A plain context is
// closed and opened anew, while a duplicator is retired and then taken back, so the world sees two
// contexts but one duplicator opening.
TEST(ScreenSampler, ABackEndBelongsToItsThread) {
  {
    Rig rig;
    auto sampler = rig.make("gdi");
    sampler->start();
    sampler->capture();
    rig.advance();
    std::thread([&] { sampler->capture(); }).join();
    EXPECT_EQ(rig.world.contexts_closed, 1);
    EXPECT_EQ(rig.world.contexts_opened, 2);
  }
  {
    Rig rig;
    auto sampler = rig.make("auto");
    sampler->start();
    sampler->capture();
    rig.advance();
    std::thread([&] { sampler->capture(); }).join();
    EXPECT_EQ(sampler->retired_backend_count(), 1u);
    EXPECT_EQ(sampler->get_capture_status().backend, "dxcam");
    EXPECT_EQ(rig.world.opened_outputs.size(), 1u) << "the retired duplicator is handed back";
  }
}

TEST(ScreenSampler, KeepsTheEightNewestRetiredDuplicators) {
  Rig rig;
  auto sampler = rig.make("auto");
  sampler->start();
  for (int i = 0; i < 9; ++i) {
    sampler->capture();
    // Setting the display retires the open duplicator even when the index does not change. Nine
    // rounds retire nine, and the list keeps at most eight.
    sampler->set_display_index(0);
    rig.advance();
  }
  EXPECT_EQ(sampler->retired_backend_count(), 8u);
}

TEST(ScreenSampler, StopKeepsAnOpenDuplicationButClosesThePlainPath) {
  Rig rig;
  auto duplicating = rig.make("dxgi");
  duplicating->start();
  duplicating->capture();
  duplicating->stop();
  // Stop leaves the duplicator and its status in place, and the capture that follows without a new
  // start still grabs from it.
  EXPECT_EQ(duplicating->get_capture_status().backend, "dxcam");
  EXPECT_EQ(duplicating->get_capture_status().note, "X11 SHM (output 0)");
  const int grabs = rig.world.duplicator_grabs;
  rig.advance();
  EXPECT_TRUE(is_solid(*duplicating->capture(), rig.world.colour));
  EXPECT_EQ(rig.world.duplicator_grabs, grabs + 1);

  auto plain = rig.make("gdi");
  plain->start();
  plain->capture();
  plain->stop();
  EXPECT_EQ(plain->get_capture_status().backend, "none");
  EXPECT_EQ(plain->get_capture_status().note, "");
  // The one closed context belongs to the plain sampler; stop releases that path completely and
  // clears its note.
  EXPECT_EQ(rig.world.contexts_closed, 1);
}

TEST(ScreenSampler, CaptureMockIsNeverThrottledAndFeedsTheRateLimit) {
  Rig rig;
  auto sampler = rig.make();
  const ScreenFramePtr a = sampler->capture_mock();
  const ScreenFramePtr b = sampler->capture_mock();
  EXPECT_NE(a, b);
  // The clock has not moved, so capture returns the frame that capture_mock stored last. The
  // synthetic call thus updates both the cached frame and the time of the last capture.
  EXPECT_EQ(sampler->capture(), b);
  sampler->set_sample_mode("edge");
  const ScreenFramePtr masked = sampler->capture_mock();
  EXPECT_EQ(masked->pixel(16, 9)[0] + masked->pixel(16, 9)[1] + masked->pixel(16, 9)[2], 0);
  EXPECT_EQ(rig.world.context_open_attempts, 0);
}

TEST(ScreenSampler, ListsDisplaysWithMetadataAndBuildsTheOutputMap) {
  Rig rig;
  // Entry 0 spans both displays and is left out of the listing; the others are numbered from 0 in
  // the order given.
  rig.world.monitors = {{-1920, 0, 3840, 1080}, {0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
  rig.world.outputs = {{0, 1920, 1080, false}, {1, 1920, 1080, true}};
  auto sampler = rig.make();
  EXPECT_EQ(sampler->list_displays(),
            (std::vector<std::string>{"[0] Display 0 | 1920x1080 | (0,0) | Primary | 0_0_1920_1080",
                                      "[1] Display 1 | 1920x1080 | (-1920,0) | Extended | -1920_0_1920_1080"}));
  // Both displays have the same size, so the primary flag decides: display 0 at the origin belongs
  // to output 1, the primary one, and display 1 gets output 0.
  EXPECT_EQ(sampler->dxcam_output_map(), (OutputIndexMap{{0, 1}, {1, 0}}));
  EXPECT_EQ(rig.world.contexts_closed, 1) << "the listing closes its own context";

  rig.world.device_monitors = {{{-1920, 0, 1920, 1080}, "HDMI-1", true}};
  rig.world.devices["HDMI-1"] = {{"HDMI-1", "", ""}, {"BRV Wide 27", "MONITOR\\BRV1234\\HDMI-1", "HDMI-1"}};
  std::vector<uint8_t> edid(128, 0);
  // Bytes 21 and 22 of an EDID block give the picture size in centimetres. The diagonal of 60 x 34
  // is 68.96 cm, and divided by 2.54 that is the 27.2 inches expected in the listing.
  edid[21] = 60;
  edid[22] = 34;
  rig.world.edids["HDMI-1"] = edid;
  // Device data replaces the generic name and the primary flag. The closing id is the last ten
  // letters and digits of the monitor's device id, with the separators dropped.
  EXPECT_EQ(sampler->list_displays()[1], "[1] BRV Wide 27 | 1920x1080 | 27.2in | (-1920,0) | Primary | V1234HDMI1");

  auto limited = Rig{};
  limited.world.device_monitors = rig.world.device_monitors;
  EXPECT_EQ(limited.make("auto", false)->list_displays(),
            (std::vector<std::string>{"[0] Display 0 | 1920x1080 | (0,0) | Primary | 0_0_1920_1080"}))
      << "without the full back-end table there is no metadata";
}

TEST(ScreenSampler, ListingFallsBackToTheOpenPlainPath) {
  Rig rig;
  rig.world.monitors = {{0, 0, 3200, 1080}, {0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  auto sampler = rig.make("gdi");
  sampler->list_displays();
  // Keeps the map from a successful listing, because the reduced listing further down must not
  // overwrite it.
  const OutputIndexMap before = sampler->dxcam_output_map();

  rig.world.failing_context_opens = 1;
  EXPECT_EQ(sampler->list_displays(), std::vector<std::string>{"Display 0"}) << "no back-end open";

  sampler->start();
  sampler->capture();
  // The listing's own context fails to open, so the display list is read through the back-end that
  // is already capturing. It gives sizes but no positions or flags, and the back-end stays open.
  rig.world.failing_context_opens = 1;
  EXPECT_EQ(sampler->list_displays(),
            (std::vector<std::string>{"[0] Display 0 | 1920x1080", "[1] Display 1 | 1280x1024"}));
  EXPECT_EQ(sampler->dxcam_output_map(), before);
  EXPECT_EQ(sampler->get_capture_status().backend, "mss-gdi");

  rig.world.monitors = {{0, 0, 1920, 1080}};
  EXPECT_EQ(sampler->list_displays(), std::vector<std::string>{"Display 0"}) << "only the whole-screen entry";

  Rig fresh;
  fresh.world.monitors = rig.world.monitors;
  auto other = fresh.make("gdi");
  other->start();
  other->capture();
  // Now reading the list itself fails, also through the open back-end, which is therefore dropped
  // instead of being kept for the next capture.
  fresh.world.fail_monitors = true;
  EXPECT_EQ(other->list_displays(), std::vector<std::string>{"Display 0"});
  EXPECT_EQ(other->get_capture_status().backend, "none") << "an unreadable list drops the back-end";
}

// The capturing thread runs while another thread reads the status, changes settings and lists the
// displays; under ThreadSanitizer this shows every shared field is read and written safely.
TEST(ScreenSampler, OtherThreadsMayCallWhileOneCaptures) {
  Rig rig;
  rig.world.monitors = {{0, 0, 128, 36}, {0, 0, 64, 36}, {64, 0, 64, 36}};
  rig.world.outputs = {{0, 64, 36, true}};
  auto sampler = rig.make("auto");
  sampler->start();
  std::atomic<bool> done = false;
  std::thread capturing([&] {
    for (int i = 0; i < 400; ++i) {
      rig.advance();
      // The width holds for real, repeated and synthetic frames alike, so the check stands
      // whichever back-end the other thread has just selected.
      ASSERT_EQ(sampler->capture()->width, 32);
    }
    done = true;
  });
  for (int i = 0; !done; ++i) {
    const CaptureStatus status = sampler->get_capture_status();
    EXPECT_FALSE(status.backend.empty());
    sampler->set_sample_mode(i % 2 ? "edge" : "full");
    sampler->set_capture_fps(30 + i % 3);
    // At multiples of 100 the source becomes "auto" and at the 50s between them "gdi", so the
    // back-end is replaced while a capture may be running.
    if (i % 50 == 0) sampler->set_capture_source(i % 100 ? "gdi" : "auto");
    if (i % 25 == 0) {
      EXPECT_FALSE(sampler->list_displays().empty());
    }
  }
  // The thread uses the rig and the sampler by reference, so it has to end before they go out of
  // scope.
  capturing.join();
}

}  // namespace
}  // namespace brilvane
