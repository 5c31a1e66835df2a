// Source switching, device ids, the start of the PC and microphone sources and the list of PC audio
// choices, on the fake endpoint layer and the fake PortAudio.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/audio_analyzer.h"
#include "support/audio_analyzer_probe.h"
#include "support/eventually.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"
#include "support/held_call.h"

namespace brilvane {
namespace {

using namespace platform;
using testing::fake_failure;
using testing::FakeAudioSystem;
using testing::FakeEndpointSpec;
using testing::FakePacket;
using testing::FakePortAudioBackend;

// An endpoint that opens and delivers silence: 960 floats make 480 stereo frames. The last packet
// repeats, so a capture does not run out of data during a test.
FakeEndpointSpec streaming(const std::string& name) {
  FakeEndpointSpec spec;
  spec.friendly_name = name;
  spec.packets = {FakePacket{testing::float_bytes(std::vector<float>(960, 0.0f)), 480}};
  spec.repeat_last_packet = true;
  return spec;
}

// An endpoint that is listed by name but fails when it is activated. The tests look for
// "unplugged" at the end of the analyser's error text.
FakeEndpointSpec broken(const std::string& name) {
  FakeEndpointSpec spec;
  spec.friendly_name = name;
  spec.activate = fake_failure("unplugged");
  return spec;
}

// The analyser shares both fakes with the test, so a test can change devices or failures after
// SetUp() and the next start sees the change.
struct SourceChoice : ::testing::Test {
  std::shared_ptr<FakeAudioSystem> endpoints = std::make_shared<FakeAudioSystem>();
  std::shared_ptr<FakePortAudioBackend> portaudio = std::make_shared<FakePortAudioBackend>();
  std::unique_ptr<AudioAnalyzer> analyzer;

  // The order of these lists matters, because native ids are computed from the positions: -1000
  // minus the index for outputs, -2000 minus the index for inputs. Output 0 is the default one,
  // and outputs 1 and 3 are there to fail. In PortAudio, device 0 is the default input and device
  // 1 the monitor that can stand in for PC sound.
  void SetUp() override {
    endpoints->render = {streaming("Speakers"), broken("HDMI"), streaming("USB"), broken("Dock")};
    endpoints->capture = {streaming("Mic"), streaming("Line"), streaming("Stereo Mix")};
    endpoints->default_render[E_MULTIMEDIA] = 0;
    portaudio->devices = {PaDeviceRecord{"pulse", 0, 32, 32, 44100.0, 0.1},
                          PaDeviceRecord{"Monitor of Speakers", 0, 2, 0, 48000.0, 0.2}};
    portaudio->default_input = 0;
    analyzer = std::make_unique<AudioAnalyzer>(32, AudioAnalyzerBackends{endpoints, portaudio});
  }
  // Tests compare this count before and after a call to learn whether the native layer was
  // touched.
  int enumerators() { return endpoints->log.read(&testing::FakeAudioLog::enumerators); }
};

// Building the analyser must not reach either backend. The spectrum has its full 32 bands of zeros
// from the start, so it can be read before any capture has run.
TEST_F(SourceChoice, NewAnalyzerIsIdleAndOpensNothing) {
  EXPECT_EQ(analyzer->source(), "mic");
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_EQ(analyzer->get_last_error(), "");
  EXPECT_FALSE(analyzer->get_active_pc_source());
  EXPECT_EQ(analyzer->get_default_pc_output_device(), -1);
  EXPECT_EQ(analyzer->get_fft(), BandSpectrum(32, 0.0f));
  EXPECT_EQ(enumerators(), 0);
  EXPECT_TRUE(portaudio->opened.empty());
}

// A negative index counts as 0, hence -1000 for -5. Output ids end at -1999, since index 1000
// would land on -2000, the first id of the inputs. Each decoder answers only for its own range and
// gives nothing for an id of the other.
TEST_F(SourceChoice, DeviceIdsEncodeAndDecode) {
  EXPECT_EQ(AudioAnalyzer::_native_device_id(-5), -1000);
  EXPECT_EQ(AudioAnalyzer::_native_device_id(999), -1999);
  EXPECT_EQ(AudioAnalyzer::_native_capture_device_id(3), -2003);
  EXPECT_EQ(AudioAnalyzer::_native_endpoint_index(-1000), 0);
  EXPECT_EQ(AudioAnalyzer::_native_endpoint_index(-1999), 999);
  EXPECT_EQ(AudioAnalyzer::_native_capture_endpoint_index(-2001), 1);
  EXPECT_FALSE(AudioAnalyzer::_native_endpoint_index(-2000));
  EXPECT_FALSE(AudioAnalyzer::_native_capture_endpoint_index(-1000));
  // Ids from -999 to -1 lie in neither native range, and those from 0 up are PortAudio device
  // indices.
  for (const PcOutputDeviceId id : {-999LL, -2LL, -1LL, 0LL, 5LL}) {
    EXPECT_FALSE(AudioAnalyzer::_native_capture_endpoint_index(id)) << id;
    EXPECT_FALSE(AudioAnalyzer::_native_endpoint_index(id)) << id;
  }
  EXPECT_FALSE(AudioAnalyzer::_native_endpoint_index(std::nullopt));
  // Far below any endpoint index an int can hold: no endpoint.
  EXPECT_FALSE(AudioAnalyzer::_native_capture_endpoint_index(std::numeric_limits<int64_t>::min()));
  for (int64_t i : {0, 1, 500, 999}) {
    EXPECT_EQ(AudioAnalyzer::_native_endpoint_index(AudioAnalyzer::_native_device_id(i)), i);
    EXPECT_EQ(AudioAnalyzer::_native_capture_endpoint_index(AudioAnalyzer::_native_capture_device_id(i)), i);
  }
}

TEST_F(SourceChoice, SetSourceStoresAndRestartsOnlyWhenOpen) {
  // The match is exact, so "PC" in capitals is not "pc", and the source reads "mic" after each of
  // these.
  for (const char* text : {"PC", "controller_mic", ""}) {
    analyzer->set_source(text);
    EXPECT_EQ(analyzer->source(), "mic") << text;
  }
  analyzer->set_source("pc");
  EXPECT_EQ(analyzer->source(), "pc");
  EXPECT_EQ(enumerators(), 0);  // idle: only stored
  analyzer->start();
  ASSERT_TRUE(analyzer->is_active());
  analyzer->set_source("pc");  // unchanged: no restart
  const int before = enumerators();
  analyzer->set_source("mic");  // open: restarts once, on the microphone
  // The microphone goes through PortAudio alone, so the native count stands still while one stream
  // is opened.
  EXPECT_EQ(enumerators(), before);
  ASSERT_EQ(portaudio->opened.size(), 1u);
  EXPECT_EQ(portaudio->opened[0]->request.channels, 1);
  EXPECT_EQ(portaudio->opened[0]->request.sample_rate, 44100.0);
  EXPECT_EQ(portaudio->opened[0]->request.frames_per_buffer, 2048u);
  // The latency is that of device 0, the default input.
  EXPECT_EQ(portaudio->opened[0]->request.suggested_latency, 0.1);
  EXPECT_TRUE(analyzer->is_active());
  EXPECT_FALSE(analyzer->get_active_pc_source());
}

TEST_F(SourceChoice, PcOutputDeviceNormalisesAndRestartsWhileCapturingPc) {
  analyzer->set_source("pc");
  // The last id set here is -999. The later change to -1 can count as none only because an empty
  // id, -1 and the ids down to -999 all stand for the automatic choice.
  for (const std::optional<PcOutputDeviceId> id : {std::optional<PcOutputDeviceId>{}, std::optional<PcOutputDeviceId>{-1},
                                                   std::optional<PcOutputDeviceId>{-5}, std::optional<PcOutputDeviceId>{-999}}) {
    analyzer->set_pc_output_device(id);
  }
  EXPECT_EQ(enumerators(), 0);
  analyzer->start();
  const int after_start = enumerators();
  analyzer->set_pc_output_device(-1);  // empty to -1 is no change
  EXPECT_EQ(enumerators(), after_start);
  // PC capture is running, so the setter restarts it at once and the new source can be read
  // without a call to start(). The id is input index 1, "Line".
  analyzer->set_pc_output_device(-2001);
  EXPECT_EQ(analyzer->get_active_pc_source(), (PcAudioSource{-2001, "native_wasapi_capture", "Line"}));
  analyzer->set_source("mic");
  const size_t opened = portaudio->opened.size();
  analyzer->set_pc_output_device(-1000);  // "mic": only stored
  EXPECT_EQ(portaudio->opened.size(), opened);
  // The id stored while on the microphone takes effect with this switch. "Speakers" is also the
  // default output, but the kind now says endpoint, because it was chosen by id.
  analyzer->set_source("pc");
  EXPECT_EQ(analyzer->get_active_pc_source(), (PcAudioSource{-1000, "native_wasapi_endpoint", "Speakers"}));
}

TEST_F(SourceChoice, RestartIfActiveReopensOnlyACapturingSource) {
  analyzer->set_source("pc");
  analyzer->restart_if_active();  // idle: stays idle, nothing opened
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_EQ(enumerators(), 0);
  analyzer->start();
  ASSERT_TRUE(analyzer->is_active());
  const int after_start = enumerators();
  analyzer->restart_if_active();
  EXPECT_TRUE(analyzer->is_active());
  EXPECT_GT(enumerators(), after_start);  // reopened
}

// A start or stop under way elsewhere holds the source state for the whole stream open: the
// reading that never waits answers "not capturing" meanwhile instead of waiting for it.
TEST_F(SourceChoice, ActivityReadNowNeverWaitsForAStartUnderWay) {
  analyzer->set_source("pc");
  analyzer->start(true);
  ASSERT_TRUE(analyzer->is_active_now());
  std::atomic<bool> held = false;
  std::atomic<bool> release = false;
  std::thread opener([&] {
    // The state stays held until this variable goes out of scope at the end of the lambda, which
    // is after release has been set.
    auto state = AudioAnalyzerProbe::hold_state(*analyzer);
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  // The source is still capturing here. False says only that the state could not be read without
  // waiting, which is why the answer is true again further down.
  EXPECT_FALSE(analyzer->is_active_now());
  release = true;
  // Joining first makes sure that the hold has ended; a read before that could still answer false.
  opener.join();
  EXPECT_TRUE(analyzer->is_active_now());
  analyzer->stop();
  EXPECT_FALSE(analyzer->is_active_now());
}

// The kind of failure decides whether PortAudio gets a try. A server that does not answer could
// hold PortAudio up as well, so a timeout ends the start. A refused connection is a prompt answer,
// so the start goes on, and the forced PortAudio failure then supplies the error text.
TEST_F(SourceChoice, SilentSoundServerEndsThePcStartBeforePortAudio) {
  endpoints->create_status = CallStatus::failure(SOUND_SERVER_TIMEOUT_KIND, "connect: no answer");
  portaudio->fail_initialize = true;  // reaching PortAudio would show as its own error
  analyzer->set_source("pc");
  analyzer->start();
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_NE(analyzer->get_last_error().find("SoundServerTimeout: connect: no answer"), std::string::npos)
      << analyzer->get_last_error();
  EXPECT_TRUE(portaudio->opened.empty());

  endpoints->create_status = CallStatus::failure("PulseAudioError", "connect: Connection refused");
  analyzer->start();  // a refused connection still tries PortAudio
  EXPECT_EQ(analyzer->get_last_error(), "audio_backend_init_failed");
}

// A stop never waits for good for a start held inside a library call (PortAudio's start through
// ALSA's sound-server plug-in reading a FIFO): it returns, and the start, once its call returns,
// closes again what it opened.
TEST_F(SourceChoice, AStopLeavesAStartHeldInTheLibraryToCloseWhatItOpens) {
  const testing::HeldCall library;
  portaudio->on_initialize = library.call();
  std::thread starting([&] { analyzer->start(); });  // the microphone, through PortAudio
  // The stop has to come while the start is inside the library call. Without this wait it could
  // run before the thread had begun, and there would be no start under way to leave behind.
  ASSERT_TRUE(library.entered());
  analyzer->stop();
  EXPECT_FALSE(library.ran_out()) << "the stop waited for the start";
  library.release();
  // The stream is opened only after the stop has returned, so the fake can be examined only once
  // this thread has ended. One opened stream shows that the late start did go on, and its closed
  // flag that it cleaned up after itself.
  starting.join();
  ASSERT_EQ(portaudio->opened.size(), 1u);
  EXPECT_TRUE(portaudio->opened.front()->closed) << "the start left its stream open after the stop";
  EXPECT_FALSE(analyzer->is_active());
}

// A start held inside a library call holds the source state for as long as the call lasts. What
// the output loop and the window read of the analyser meanwhile never waits for it: the capture
// settings (read for every music frame), the last error (the music preview's caption, here the
// error of the start before) and whether the stream is active (unknown then).
TEST_F(SourceChoice, TheSettingsTheLastErrorAndTheActivityAreReadWithoutWaitingForAStart) {
  portaudio->fail_initialize = true;
  analyzer->start();  // the microphone, through PortAudio
  const std::string before = analyzer->get_last_error();
  ASSERT_FALSE(before.empty());
  portaudio->fail_initialize = false;
  const testing::HeldCall library;
  portaudio->on_initialize = library.call();
  std::thread starting([&] { analyzer->start(); });
  ASSERT_TRUE(library.entered());
  Json settings = analyzer->get_capture_settings();
  settings["amplitude"] = 2.5;
  analyzer->set_capture_settings(settings);
  EXPECT_EQ(analyzer->get_capture_settings().value("amplitude", 0.0), 2.5);
  EXPECT_EQ(analyzer->get_last_error(), before);
  EXPECT_EQ(analyzer->active_state_now(), std::nullopt);
  EXPECT_FALSE(library.ran_out()) << "a reading waited for the start";
  library.release();
  starting.join();
  EXPECT_EQ(analyzer->active_state_now(), std::optional<bool>(true));
  analyzer->stop();
}

// A start asked for before a stop does not even ask the sound library once the stop has come,
// whenever it gets to run.
TEST_F(SourceChoice, AStartAskedForBeforeAStopOpensNothing) {
  analyzer->set_source("pc");
  for (const bool stopped_between : {false, true}) {
    SCOPED_TRACE(stopped_between ? "stopped between" : "no stop between");
    const int asked = enumerators();
    const uint64_t stops = analyzer->stop_count();
    if (stopped_between) analyzer->stop();
    analyzer->start_unless_stopped_since(stops);
    EXPECT_EQ(analyzer->is_active(), !stopped_between);
    EXPECT_EQ(enumerators() > asked, !stopped_between);
    analyzer->stop();
  }
}

// The native capture of the PC's sound opens nothing in time (its open hangs in the sound library):
// the start ends without PortAudio, which would wait the same way for good, and no later start
// lines up another capture behind the one that hangs, until it has come back.
TEST_F(SourceChoice, ANativeOpenThatHangsEndsThePcStartsBeforePortAudioUntilItReturns) {
  const testing::HeldCall library;
  endpoints->on_create = library.call();
  portaudio->fail_initialize = true;  // reaching PortAudio would show as its own error
  analyzer->set_source("pc");
  // This start returns although the library call is still held: it gives up waiting and reports
  // the timeout, while the open itself stays behind in the library.
  analyzer->start();
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_NE(analyzer->get_last_error().find("SoundServerTimeout"), std::string::npos) << analyzer->get_last_error();
  // The second start must report the same timeout without creating an enumerator, so the count
  // stays at 1.
  analyzer->start();
  EXPECT_NE(analyzer->get_last_error().find("SoundServerTimeout"), std::string::npos) << analyzer->get_last_error();
  EXPECT_EQ(enumerators(), 1) << "a second capture began behind the one that hangs";
  EXPECT_TRUE(portaudio->opened.empty());
  EXPECT_FALSE(library.ran_out());

  library.release();  // from now on the library's calls return at once
  // The held open needs some time to come back after the release, and a start that comes too early
  // still fails. So start() is repeated until one succeeds, not called just once.
  EXPECT_TRUE(test::eventually(
      [&] {
        analyzer->start();
        return analyzer->is_active();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(50)))
      << "the PC source opens again once the sound library has come back: " << analyzer->get_last_error();
  analyzer->stop();
}

TEST_F(SourceChoice, AutomaticChoiceOpensTheDefaultOutputNatively) {
  analyzer->set_source("pc");
  analyzer->start();
  EXPECT_TRUE(analyzer->is_active());
  // The id stays -1 although "Speakers" is output index 0 and would be -1000 if chosen. This keeps
  // the automatic choice apart from a chosen endpoint.
  EXPECT_EQ(analyzer->get_active_pc_source(), (PcAudioSource{-1, "native_wasapi_default", "Speakers"}));
  EXPECT_EQ(analyzer->get_last_error(), "");
  EXPECT_TRUE(portaudio->opened.empty());
  analyzer->stop();
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_FALSE(analyzer->get_active_pc_source());
  // A second stop finds nothing running and must do no harm.
  analyzer->stop();
}

TEST_F(SourceChoice, ChosenEndpointThatFailsGoesToPortAudioOnly) {
  analyzer->set_source("pc");
  // Output index 3, the broken "Dock".
  analyzer->set_pc_output_device(-1003);
  analyzer->start();
  // One loopback attempt on endpoint 3, none on the default; PortAudio has a candidate ("Monitor of
  // Speakers") but not the chosen id.
  EXPECT_EQ(analyzer->get_last_error(), "selected_pc_audio_source_unavailable");
  EXPECT_FALSE(analyzer->is_active());
  EXPECT_FALSE(analyzer->get_active_pc_source());
  EXPECT_TRUE(portaudio->opened.empty());

  // This leaves "pulse" alone, which does not count as a source of PC sound. The error then names
  // the native cause, where before it said that the chosen source was not available.
  portaudio->devices.pop_back();  // no candidate at all: the native text stays
  analyzer->start();
  EXPECT_EQ(analyzer->get_last_error(), "IMMDevice.Activate(IAudioClient) failed: FakeAudioError: unplugged");
}

TEST_F(SourceChoice, PortAudioIndexSkipsTheNativeClient) {
  analyzer->set_source("pc");
  analyzer->set_pc_output_device(1);
  analyzer->start();
  EXPECT_EQ(enumerators(), 0);
  EXPECT_EQ(analyzer->get_active_pc_source(), (PcAudioSource{1, "monitor_input", "Monitor of Speakers"}));
  EXPECT_TRUE(analyzer->is_active());
  ASSERT_EQ(portaudio->opened.size(), 1u);
  // Both channels of the monitor are opened, at the 48000 Hz of its own record, where the
  // microphone path asks for one channel.
  EXPECT_EQ(portaudio->opened[0]->request.channels, 2);
  EXPECT_EQ(portaudio->opened[0]->request.sample_rate, 48000.0);

  analyzer->start();  // the second start stops the first stream before opening anew
  ASSERT_EQ(portaudio->opened.size(), 2u);
  EXPECT_TRUE(portaudio->opened[0]->stopped);
  EXPECT_TRUE(portaudio->opened[0]->closed);
}

// Covers two points of failure: no default input at all, and a stream that opens but does not
// start. Both end in the same text for the user.
TEST_F(SourceChoice, MicrophoneFailuresEndAsBackendInitFailed) {
  portaudio->default_input = -1;
  analyzer->start();
  EXPECT_EQ(analyzer->get_last_error(), "audio_backend_init_failed");
  EXPECT_FALSE(analyzer->is_active());
  portaudio->default_input = 0;
  portaudio->fail_start = {0};
  analyzer->start();
  EXPECT_EQ(analyzer->get_last_error(), "audio_backend_init_failed");
  // One stream after two starts, so the first start ended before it opened any.
  ASSERT_EQ(portaudio->opened.size(), 1u);
  EXPECT_TRUE(portaudio->opened[0]->closed);  // the half-built stream is dropped
  EXPECT_FALSE(analyzer->is_active());
}

TEST_F(SourceChoice, NativeErrorTextIsKeptWhenPortAudioSetsNone) {
  endpoints->default_render = {};
  // With an empty device list PortAudio has no candidate and sets no error, so the text of the
  // native attempt must survive.
  portaudio->devices.clear();
  analyzer->set_source("pc");
  analyzer->start();
  EXPECT_EQ(analyzer->get_last_error(), "GetDefaultAudioEndpoint failed: no endpoint");
  // The failed start left the analyser idle, so the id is only stored and input 0 can still be
  // made to fail before the next start.
  analyzer->set_pc_output_device(-2000);
  endpoints->capture[0] = broken("Mic");
  analyzer->start();
  EXPECT_EQ(analyzer->get_last_error(), "IMMDevice.Activate(IAudioClient) failed: FakeAudioError: unplugged");
}

TEST_F(SourceChoice, StaleBlocksOfAStoppedRunAreDropped) {
  analyzer->set_pc_output_device(1);
  analyzer->set_source("pc");
  analyzer->start();
  ASSERT_EQ(portaudio->opened.size(), 1u);
  const std::vector<float> loud(4096, 0.5f);
  // Kept as a copy, so that it can be called after the stop, like a block that arrives late from
  // the audio thread.
  const auto callback = portaudio->opened[0]->callback;
  analyzer->stop();
  EXPECT_TRUE(callback(loud.data(), 2048, 2));
  EXPECT_FALSE(analyzer->has_recent_audio());
  // A new run is capturing from here on, so a check for activity alone would let the old block
  // through. A callback has to know which run it belongs to.
  analyzer->start();
  EXPECT_TRUE(callback(loud.data(), 2048, 2));  // the old run's callback
  EXPECT_FALSE(analyzer->has_recent_audio());
  EXPECT_TRUE(portaudio->opened[1]->callback(loud.data(), 2048, 2));
  EXPECT_TRUE(analyzer->has_recent_audio());
}

TEST_F(SourceChoice, ListOfPcChoices) {
  // The entry that cannot be read leaves a gap. "USB" stays at -1002 and does not move up to
  // -1001, because an id follows the endpoint's index and not its place in the list. "Dock" is
  // still listed, since its failure shows only on activation.
  endpoints->render[1].item_fails = true;
  EXPECT_EQ(analyzer->list_pc_output_devices(),
            (std::vector<PcOutputDeviceEntry>{{-1, "Auto (Default Output)"},
                                              {-1000, "Speakers (Loopback)"},
                                              {-1002, "USB (Loopback)"},
                                              {-1003, "Dock (Loopback)"},
                                              {-2000, "Mic"},
                                              {-2001, "Line"},
                                              {-2002, "Stereo Mix"}}));
  EXPECT_EQ(analyzer->_native_capture_endpoint_name(7), "Capture Device 7");
  EXPECT_EQ(analyzer->_native_endpoint_name(9), "Output Device 9");
  endpoints->enum_status = fake_failure("gone");
  EXPECT_EQ(analyzer->list_pc_output_devices(), (std::vector<PcOutputDeviceEntry>{{-1, "Auto (Default Output)"}}));
  // Index 0 was listed as "Mic" a moment ago. The numbered name shows that names are not
  // remembered from an earlier listing.
  EXPECT_EQ(analyzer->_native_capture_endpoint_name(0), "Capture Device 0");
}

TEST_F(SourceChoice, AnalogMixNamesAreRecognisedAndDeduplicated) {
  EXPECT_TRUE(AudioAnalyzer::_is_analog_mix_name("Stereo Mix (Realtek)"));
  EXPECT_TRUE(AudioAnalyzer::_is_analog_mix_name("立体声混音"));
  EXPECT_TRUE(AudioAnalyzer::_is_analog_mix_name("Realtek HD Stereo Input"));
  EXPECT_FALSE(AudioAnalyzer::_is_analog_mix_name(std::nullopt));
  // The third name differs from the first only in case and punctuation, so it counts as the same
  // device and the first index is kept. The result holds plain indices, not ids such as -2000.
  endpoints->capture = {streaming("Stereo Mix"), streaming("Microphone"), streaming("STEREO MIX!")};
  EXPECT_EQ(analyzer->_native_capture_mix_devices(), (std::vector<std::pair<int, std::string>>{{0, "Stereo Mix"}}));
}

}  // namespace
}  // namespace brilvane
