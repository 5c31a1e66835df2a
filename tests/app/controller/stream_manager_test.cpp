#include "app/controller/stream_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

using testing::FakeClock;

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
  std::string backend_name() override { return "x11_shm"; }
  std::vector<std::string> calls;
  bool fail = false;
};

struct FakeAudio final : AudioSource {
  void start() override {
    ++starts;
    active = opens_ok;
  }
  void stop() override {
    ++stops;
    active = false;
  }
  bool is_active() override { return active; }
  bool source_is_pc() override { return pc; }
  int bands() override { return 32; }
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
  const auto frame = f.streams.screen_step(true, false, false);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 2);
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"start", "capture"}));
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_NE(f.lines[0].find("enabled=1 ms=0.000 backend=x11_shm"), std::string::npos) << f.lines[0];

  EXPECT_FALSE(f.streams.screen_step(false, false, false).has_value());
  EXPECT_EQ(f.screen.calls.back(), "stop");
  EXPECT_FALSE(f.streams.screen_stream_active());
  EXPECT_NE(f.lines.back().find("enabled=0"), std::string::npos);
  f.streams.screen_step(false, false, false);
  EXPECT_EQ(f.lines.size(), 2u) << "the enabled=0 line comes once per change";
}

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
  f.streams.close();
  EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"stop"}));
}

TEST(StreamManagerAudio, DecisionTable) {
  constexpr double NEVER = 1e9;
  struct Case {
    const char* name;
    bool pc;
    double recent_audio_within;
    double recent_signal_within;
    bool opens_ok;
    int starts_after_two_frames;  // second frame 0.1 s after the first
    double retry_after_second;    // next_audio_retry_ts - now after the second frame
  };
  const std::vector<Case> cases = {
      // Opened, but no block yet: the retry time still lies in the past, so it reopens at once.
      {"pc without blocks", true, NEVER, NEVER, true, 2, 2.0},
      {"pc healthy", true, 0.0, 0.0, true, 1, -10.1},  // retry time untouched (0.0)
      // Blocks of silence only: reopened, then at least 2.5 s apart.
      {"pc silent", true, 0.0, NEVER, true, 2, 2.5},
      {"mic without blocks", false, NEVER, NEVER, true, 1, -10.1},
      {"open fails", true, NEVER, NEVER, false, 1, 1.9},  // first try at t, retry at t + 2.0
  };
  for (const Case& test : cases) {
    StreamFixture f;
    f.audio.pc = test.pc;
    f.audio.recent_audio_within = test.recent_audio_within;
    f.audio.recent_signal_within = test.recent_signal_within;
    f.audio.opens_ok = test.opens_ok;
    f.streams.audio_step(true, false);
    f.clock->advance(0.1);
    f.streams.audio_step(true, false);
    EXPECT_EQ(f.audio.starts, test.starts_after_two_frames) << test.name;
    EXPECT_NEAR(f.streams.next_audio_retry_ts() - f.clock->now(), test.retry_after_second, 1e-9) << test.name;
  }
}

TEST(StreamManagerAudio, PcSourceWithoutRecentBlocksGivesSilence) {
  StreamFixture f;
  f.audio.recent_audio_within = 1e9;
  const auto spectrum = f.streams.audio_step(true, false);
  ASSERT_TRUE(spectrum.has_value());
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
  EXPECT_EQ(f.streams.next_audio_retry_ts(), 0.0);
  f.streams.audio_step(true, false);
  EXPECT_EQ(f.audio.starts, 2);
}

TEST(StreamManagerAudio, DeadStreamIsNoticedAndReopened) {
  StreamFixture f;
  f.streams.audio_step(true, false);
  f.audio.active = false;  // the stream died
  f.streams.audio_step(true, false);
  EXPECT_EQ(f.audio.starts, 2);
  EXPECT_TRUE(f.streams.audio_stream_active());
}

}  // namespace
}  // namespace brilvane
