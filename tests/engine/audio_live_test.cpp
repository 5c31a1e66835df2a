// Music input from a real sound server: the test script's PulseAudio with a null sink that is the
// default output, its monitor the default input. A tone played into the sink must reach the
// analyser through the native loopback client and through PortAudio's microphone path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audio_analyzer.h"
#include "support/required_service.h"
#include "support/tone_player.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

// 2000 Hz lies in band 2 for every block size the sources use here: 10 ms packets at 44.1 or
// 48 kHz (100 Hz per bin) and PortAudio's 2048-frame blocks at 44.1 kHz (21.5 Hz per bin).
constexpr double TONE_HZ = 2000.0;
constexpr size_t TONE_BAND = 2;

class LiveAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = testing::test_sink();
    BRILVANE_NEEDS_SERVICE(sink_.empty() || NativeWasapiLoopback::list_render_devices().empty(),
                           "no PulseAudio test sink (run under scripts/test_services.sh)");
  }

  // Waits until the analyser reports signal, then returns its loudest band.
  static std::optional<size_t> loudest_band_while_playing(AudioAnalyzer& analyzer) {
    for (int i = 0; i < 150; ++i) {
      std::this_thread::sleep_for(20ms);
      if (!analyzer.has_recent_signal()) continue;
      const BandSpectrum fft = analyzer.get_fft();
      if (*std::max_element(fft.begin(), fft.end()) < 0.2f) continue;
      return static_cast<size_t>(std::max_element(fft.begin(), fft.end()) - fft.begin());
    }
    return std::nullopt;
  }

  std::string sink_;
};

// The description for the user's eyes, and the sink's own name, by which a choice is kept.
TEST_F(LiveAudio, ListingShowsTheSinkDescriptionAndKeepsItsName) {
  const auto outputs = NativeWasapiLoopback::list_render_devices();
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(outputs[0].friendly_name, "Brilvane_Test_Sink");
  EXPECT_EQ(outputs[0].id, sink_);
  EXPECT_EQ(NativeWasapiLoopback::default_device_name(), "Brilvane_Test_Sink");
  // The sink's monitor records through loopback; it is no capture endpoint of its own.
  EXPECT_TRUE(NativeWasapiLoopback::list_capture_devices().empty());
  AudioAnalyzer analyzer;
  const auto choices = analyzer.list_pc_output_devices();
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[1], (PcOutputDeviceEntry{-1000, "Brilvane_Test_Sink (Loopback)", sink_}));
}

TEST_F(LiveAudio, ToneIsCapturedThroughLoopbackAndStopIsPrompt) {
  AudioAnalyzer analyzer;
  analyzer.set_source("pc");
  analyzer.start();
  ASSERT_TRUE(analyzer.is_active()) << analyzer.get_last_error();
  EXPECT_EQ(analyzer.get_active_pc_source(), (PcAudioSource{-1, "native_wasapi_default", "Brilvane_Test_Sink"}));
  testing::TonePlayer tone(sink_, TONE_HZ, 3.0, ::testing::TempDir());
  ASSERT_TRUE(tone.started());
  EXPECT_EQ(loudest_band_while_playing(analyzer), TONE_BAND);
  EXPECT_GT(analyzer.get_level(), 0.1);

  const auto before = std::chrono::steady_clock::now();
  analyzer.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a bound that holds on a loaded machine";
  EXPECT_FALSE(analyzer.is_active());
}

TEST_F(LiveAudio, ChosenOutputEndpointIsRecordedByItsIndex) {
  AudioAnalyzer analyzer;
  analyzer.set_source("pc");
  analyzer.set_pc_output_device(-1000);
  analyzer.start();
  ASSERT_TRUE(analyzer.is_active()) << analyzer.get_last_error();
  EXPECT_EQ(analyzer.get_active_pc_source(), (PcAudioSource{-1000, "native_wasapi_endpoint", "Brilvane_Test_Sink"}));
  analyzer.set_pc_output_device(-1001);  // no such endpoint: the text names it
  EXPECT_FALSE(analyzer.is_active());
  EXPECT_EQ(analyzer.get_last_error(), "Audio endpoint 1 not found");
}

TEST_F(LiveAudio, MicrophonePathReachesTheDefaultSourceThroughPortAudio) {
  AudioAnalyzer analyzer;
  analyzer.start();
  ASSERT_TRUE(analyzer.is_active()) << analyzer.get_last_error();
  EXPECT_FALSE(analyzer.get_active_pc_source());
  testing::TonePlayer tone(sink_, TONE_HZ, 4.0, ::testing::TempDir());
  ASSERT_TRUE(tone.started());
  EXPECT_EQ(loudest_band_while_playing(analyzer), TONE_BAND);
  analyzer.stop();
  EXPECT_FALSE(analyzer.is_active());
}

}  // namespace
}  // namespace brilvane
