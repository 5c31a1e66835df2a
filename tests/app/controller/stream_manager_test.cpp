/*
 * Drives StreamManager one step at a time over fake screen and audio sources and checks when it
 * opens, keeps, restarts and closes them. The fakes record the calls they get, and the trace lines
 * land in a vector, so a test reads both the result of a step and its side effects. Time comes
 * from a fake clock that moves only when a test advances it, which makes reopen times exact. A
 * stream is opened by the first step that needs it, so tests that look at a running stream take
 * such a step first.
 */
#include "app/controller/stream_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

using testing::FakeClock;

// Each call is logged before a failure is thrown, so a failed capture still shows in the order of
// calls. The two pictures differ in width, 2 for a capture and 1 for the mock, and hold three
// bytes per pixel.
struct FakeScreen final : ScreenSource {
  void start() override { calls.push_back("start"); }
  void stop() override { calls.push_back("stop"); }
  ScreenFrame capture() override {
    calls.push_back("capture");
    if (fail) throw std::runtime_error("duplication lost");
    return ScreenFrame{2, 1, std::vector<uint8_t>(6, 9)};
  }
  ScreenFrame capture_mock() override {
    calls.push_back("mock");
    if (fail) throw std::runtime_error("mock failed");
    return ScreenFrame{1, 1, {1, 2, 3}};
  }
  std::string backend_name() override { return backend; }
  std::string backend = "dxcam";
  std::vector<std::string> calls;
  bool fail = false;
};

struct FakeAudio final : AudioSource {
  void start() override {
    ++starts;
    // With opens_ok false the start is still counted but the stream stays inactive, as when a
    // device refuses to open.
    active = opens_ok;
  }
  void stop() override {
    ++stops;
    active = false;
  }
  bool opening() override { return false; }
  bool is_active() override { return active; }
  bool source_is_pc() override { return pc; }
  int bands() override { return 32; }
  // The default of 0.0 makes audio recent for every timeout from zero up; a huge value such as 1e9
  // makes it missing for any ordinary timeout.
  bool has_recent_audio(double timeout_s) override { return timeout_s >= recent_audio_within; }
  bool has_recent_signal(double timeout_s) override { return timeout_s >= recent_signal_within; }
  BandSpectrum get_fft() override { return BandSpectrum(32, 0.5f); }
  int starts = 0;
  int stops = 0;
  bool active = false;
  bool opens_ok = true;
  bool pc = true;
  double recent_audio_within = 0.0;   // audio arrived this many seconds ago (huge: never)
  double recent_signal_within = 0.0;
};

// Members are built in declaration order, so streams must stay below the clock, writer, sources
// and last_capture it is given. The receiver's lambda holds this, so a copied or moved fixture
// would still write into the first one's lines.
struct StreamFixture {
  StreamFixture() : writer(clock, receiver, false, true), streams(screen, audio, *clock, writer, last_capture) {
    receiver = [this](const std::string& line) { lines.push_back(line); };
  }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(10.0);
  TraceReceiver receiver;
  TraceWriter writer;
  FakeScreen screen;
  FakeAudio audio;
  std::atomic<CaptureTraceState> last_capture{CaptureTraceState::unknown};
  StreamManager streams;
  std::vector<std::string> lines;
};

TEST(StreamManagerScreen, StartsCapturesAndStopsAsNeeded) {
  StreamFixture f;
  // The flags are, in order: capture needed, install mode, mock picture. The clock stands still
  // during the step, hence ms=0.000 in the line below.
  const auto frame = f.streams.screen_step(true, false, false);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 2);
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"start", "capture"}));
  ASSERT_EQ(f.lines.size(), 1u);
  // The debug console names the back-end as the status bar does.
  EXPECT_TRUE(f.lines[0].ends_with("enabled=1 ms=0.000 backend=X11 SHM")) << f.lines[0];
  f.screen.backend = "mss-wgc fallback";
  f.streams.screen_step(true, false, false);
  EXPECT_TRUE(f.lines.back().ends_with("backend=X11 GetImage")) << f.lines.back();
  // Only the first line is kept, so the count of 2 at the end means that line plus a single
  // enabled=0 line.
  f.lines.erase(f.lines.begin() + 1, f.lines.end());

  EXPECT_FALSE(f.streams.screen_step(false, false, false).has_value());
  EXPECT_EQ(f.screen.calls.back(), "stop");
  EXPECT_FALSE(f.streams.screen_stream_active());
  EXPECT_NE(f.lines.back().find("enabled=0"), std::string::npos);
  f.streams.screen_step(false, false, false);
  EXPECT_EQ(f.lines.size(), 2u) << "the enabled=0 line comes once per change";
}

// last_capture begins as unknown, so even a first step with capture off is a change and is
// reported. The sampler was never opened, so it gets no stop either.
TEST(StreamManagerScreen, FirstFrameWithoutCaptureReportsOnce) {
  StreamFixture f;
  f.streams.screen_step(false, false, false);
  f.streams.screen_step(false, false, false);
  EXPECT_EQ(f.lines.size(), 1u);
  EXPECT_TRUE(f.screen.calls.empty());
}

TEST(StreamManagerScreen, CaptureErrorRestartsTheSamplerAndSkipsTheFrame) {
  StreamFixture f;
  f.screen.fail = true;
  EXPECT_FALSE(f.streams.screen_step(true, false, false).has_value());
  // The restart happens within the failing step itself: the frame is lost, but the next step finds
  // an open sampler.
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"start", "capture", "stop", "start"}));
  EXPECT_TRUE(f.streams.screen_stream_active());
  EXPECT_NE(f.lines.back().find("enabled=1 error=1"), std::string::npos);

  f.screen.calls.clear();
  EXPECT_FALSE(f.streams.screen_step(true, false, true).has_value()) << "a failing mock";
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"stop", "mock"})) << "mock: sampler stopped, not restarted";
}

TEST(StreamManagerScreen, InstallModeKeepsARunningSamplerOpen) {
  StreamFixture f;
  f.streams.screen_step(true, false, false);
  f.screen.calls.clear();
  EXPECT_FALSE(f.streams.screen_step(true, true, false).has_value());
  EXPECT_TRUE(f.screen.calls.empty());
  EXPECT_TRUE(f.streams.screen_stream_active());
  // The single stop shows that the sampler was still open after install mode and that close ends
  // it.
  f.streams.close();
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"stop"}));
}

// An audio source whose blocks arrive on the clock: after each start the first block comes
// `first_block_s` later, then one every 10 ms. The blocks carry a signal once the music plays,
// from `music_at` on (a time of the clock, whatever the starts). A start resets what the source
// has seen, like the analyser's own timestamps.
struct TimedAudio final : AudioSource {
  explicit TimedAudio(const FakeClock& clock) : clock(clock) {}
  void start() override {
    ++starts;
    started_at = clock.now();
    active = opens_ok;
  }
  void stop() override { active = false; }
  bool opening() override { return false; }
  bool is_active() override { return active; }
  bool source_is_pc() override { return pc; }
  int bands() override { return 32; }
  bool has_recent_audio(double timeout_s) override { return seen_since(started_at + first_block_s, timeout_s); }
  bool has_recent_signal(double timeout_s) override {
    // A signal needs both a block and music. Opened at 10 with music at 13, it shows from 13;
    // reopened at 15, it shows only from 15.05, when the first block arrives.
    return seen_since(std::max(started_at + first_block_s, music_at), timeout_s);
  }
  BandSpectrum get_fft() override { return BandSpectrum(32, 0.5f); }

  // Blocks flow from `first` on, so the last one is at most 10 ms old.
  bool seen_since(double first, double timeout_s) const {
    // A closed stream has nothing recent, whatever its times.
    return active && clock.now() >= first && 0.01 <= std::max(0.2, timeout_s);
  }

  const FakeClock& clock;
  double started_at = 0.0;
  int starts = 0;
  bool active = false;
  bool opens_ok = true;
  bool pc = true;
  double first_block_s = 0.05;
  double music_at = 0.0;
};

// A PC stream without blocks is reopened every 2 s, one with blocks but no signal every 5 s, and a
// microphone is left alone. An open that fails is retried at the 2 s pace too.
TEST(StreamManagerAudio, AStreamJustOpenedGetsItsFullGraceBeforeAnyReopen) {
  constexpr double NEVER = 1e9;
  constexpr double START = 10.0;
  struct Case {
    const char* name;
    bool pc;
    double first_block_s;
    double music_after_s;
    bool opens_ok;
    std::vector<double> starts;  // seconds into the run at which the stream was (re)opened
  };
  // The run's last frame is at 11.96875 s, so the lists end at 10.0: the next reopen would fall at
  // 12 or 15 s.
  const std::vector<Case> cases = {
      {"music playing", true, 0.05, 0.0, true, {0.0}},
      // The signal has its whole 5 s window to show before the silence rule may reopen.
      {"music starting after 3 s of silence", true, 0.05, 3.0, true, {0.0}},
      {"only silence", true, 0.05, NEVER, true, {0.0, 5.0, 10.0}},
      {"no blocks at all", true, NEVER, NEVER, true, {0.0, 2.0, 4.0, 6.0, 8.0, 10.0}},
      {"microphone without blocks", false, NEVER, NEVER, true, {0.0}},
      {"opening fails", true, NEVER, NEVER, false, {0.0, 2.0, 4.0, 6.0, 8.0, 10.0}},
  };
  for (const Case& test : cases) {
    auto clock = std::make_shared<FakeClock>(START);
    TraceReceiver receiver;
    TraceWriter writer(clock, receiver, false, false);
    FakeScreen screen;
    TimedAudio audio(*clock);
    audio.pc = test.pc;
    audio.first_block_s = test.first_block_s;
    audio.music_at = START + test.music_after_s;
    audio.opens_ok = test.opens_ok;
    std::atomic<CaptureTraceState> last_capture{CaptureTraceState::unknown};
    StreamManager streams(screen, audio, *clock, writer, last_capture);
    std::vector<double> starts;
    // 32 frames per second: every frame time is exact in binary, so the rule times are too.
    for (int frame = 0; frame < 12 * 32; ++frame) {
      // A start is seen as a change of the counter across one step, and its time is read before
      // the clock advances.
      const int before = audio.starts;
      streams.audio_step(true, false);
      if (audio.starts != before) starts.push_back(clock->now() - START);
      clock->advance(1.0 / 32.0);
    }
    EXPECT_EQ(starts, test.starts) << test.name;
  }
}

TEST(StreamManagerAudio, PcSourceWithoutRecentBlocksGivesSilence) {
  StreamFixture f;
  f.audio.recent_audio_within = 1e9;
  const auto spectrum = f.streams.audio_step(true, false);
  ASSERT_TRUE(spectrum.has_value());
  // The fake's own spectrum is all 0.5, so zeros can only come from the manager.
  EXPECT_EQ(*spectrum, BandSpectrum(32, 0.0f));
  f.audio.pc = false;
  EXPECT_EQ(*f.streams.audio_step(true, false), BandSpectrum(32, 0.5f)) << "no silence rule for a microphone";
}

TEST(StreamManagerAudio, StopsWhenNoLongerNeededAndReopensWithoutDelay) {
  StreamFixture f;
  f.streams.audio_step(true, false);
  EXPECT_FALSE(f.streams.audio_step(true, true).has_value()) << "install mode: no spectrum";
  EXPECT_EQ(f.audio.stops, 0) << "install mode leaves the stream open";
  EXPECT_FALSE(f.streams.audio_step(false, false).has_value());
  EXPECT_EQ(f.audio.stops, 1);
  // A retry time of 0.0 lies before the clock's 10.0, so the next step that needs audio may open
  // the stream at once.
  EXPECT_EQ(f.streams.next_audio_retry_ts(), 0.0);
  f.streams.audio_step(true, false);
  EXPECT_EQ(f.audio.starts, 2);
}

TEST(StreamManagerAudio, DeadStreamIsNoticedAndReopened) {
  StreamFixture f;
  f.streams.audio_step(true, false);
  // The flag drops without a call to stop, so the manager can learn of it only by asking the
  // source. The clock has not moved since the first start, so the reopen waits for no grace
  // period.
  f.audio.active = false;  // the stream died
  f.streams.audio_step(true, false);
  EXPECT_EQ(f.audio.starts, 2);
  EXPECT_TRUE(f.streams.audio_stream_active());
}

}  // namespace
}  // namespace brilvane
