/*
 * Drives the loopback capture against a scripted audio system, so endpoints, packets and failures
 * are known in advance. A test fills in the endpoints and default roles, builds a capture on them,
 * starts it, and then checks the delivered blocks, the last error text and the fake's log of
 * releases and stops. Set-up failures come back from start itself; later ones happen on the
 * capture's own thread and are read through get_last_error. The closing tests cover restart and a
 * stop that cannot wait for its callback.
 */
#include "engine/native_wasapi_loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/eventually.h"
#include "support/fake_audio_system.h"
#include "support/heap_mutex.h"

namespace brilvane {
namespace {

using namespace platform;
using testing::fake_failure;
using testing::FakeAudioSystem;
using testing::FakeEndpointSpec;
using testing::FakePacket;

FakeEndpointSpec named(const std::string& name) {
  FakeEndpointSpec spec;
  spec.friendly_name = name;
  return spec;
}

// Collects the blocks a capture delivers.
struct BlockSink {
  // The capture thread appends blocks while the test thread counts them, so both go through this
  // lock.
  test::HeapMutex<> mutex;
  std::vector<AudioBlock> blocks;
  // The callback keeps the sink's address. The sink must outlive the capture, which is why tests
  // declare it first.
  AudioBlockCallback callback() {
    return [this](const AudioBlock& block) {
      std::lock_guard guard(mutex);
      blocks.push_back(block);
    };
  }
  size_t count() {
    std::lock_guard guard(mutex);
    return blocks.size();
  }
};

// Runs a capture until its thread has finished on its own (a scripted failure or the end of the
// packets) and returns the last error.
std::string run_until_failed(NativeWasapiLoopback& capture) {
  // The result of start is not checked here; a failure during set-up would show in the same error
  // text.
  capture.start();
  // Waits at most 200 x 5 ms, about a second, so a run that does not fail cannot hang the test.
  for (int i = 0; i < 200 && capture.get_last_error().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stopping before the error and the blocks are read makes sure the finished thread has been
  // joined.
  capture.stop();
  return capture.get_last_error();
}

TEST(NativeEndpointListing, NamesIndexesAndFallbacks) {
  auto system = std::make_shared<FakeAudioSystem>();
  // Endpoint 1 cannot be opened and drops out of the list, yet its neighbours keep their positions
  // 2 and 3. A missing name and an empty one both lead to a name built from the index.
  system->render = {named("Speakers"), named("gone"), FakeEndpointSpec{}, named("")};
  system->render[1].item_fails = true;
  system->render[2].name_type = VT_EMPTY;
  system->capture = {named("Line In")};
  // Without a property store no name can be read, but the endpoint stays listed. Capture devices
  // get the same "Output Device" text.
  system->capture[0].open_property_store = fake_failure("no store");

  EXPECT_EQ(NativeWasapiLoopback::list_render_devices(system),
            (std::vector<AudioEndpointEntry>{{0, "Speakers"}, {2, "Output Device 2"}, {3, "Output Device 3"}}));
  EXPECT_EQ(NativeWasapiLoopback::list_capture_devices(system), (std::vector<AudioEndpointEntry>{{0, "Output Device 0"}}));
  EXPECT_EQ(NativeWasapiLoopback::render_endpoint_name(0, system), "Speakers");
  // Asking for a name by index yields a text in any event, even for an endpoint that fails or an
  // index below zero.
  EXPECT_EQ(NativeWasapiLoopback::render_endpoint_name(1, system), "Output Device 1");
  EXPECT_EQ(NativeWasapiLoopback::render_endpoint_name(-1, system), "Output Device -1");
}

TEST(NativeEndpointListing, FailuresGiveEmptyListsAndTheDefaultName) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("Speakers")};
  // Failed enumeration gives empty lists and built names instead of exceptions. Further down the
  // enumerator itself cannot be created, and the default name still has a fallback.
  system->enum_status = fake_failure("enumeration");
  EXPECT_TRUE(NativeWasapiLoopback::list_render_devices(system).empty());
  EXPECT_EQ(NativeWasapiLoopback::render_endpoint_name(0, system), "Output Device 0");
  system->create_status = fake_failure("no server");
  EXPECT_EQ(NativeWasapiLoopback::default_device_name(E_RENDER, system), "Default Output");
}

TEST(NativeEndpointListing, DefaultNameTriesMultimediaThenConsoleThenCommunications) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("Console"), named("Media"), FakeEndpointSpec{}};
  // No multimedia default is set yet, so the search goes on to the console role. Once multimedia
  // has one, it wins.
  system->default_render[E_CONSOLE] = 0;
  EXPECT_EQ(NativeWasapiLoopback::default_device_name(E_RENDER, system), "Console");
  system->default_render[E_MULTIMEDIA] = 1;
  EXPECT_EQ(NativeWasapiLoopback::default_device_name(E_RENDER, system), "Media");
  system->default_render[E_MULTIMEDIA] = 2;  // found, but nameless: no further role is tried
  EXPECT_EQ(NativeWasapiLoopback::default_device_name(E_RENDER, system), "Default Output");
}

TEST(NativeCapture, FreshObjectIsIdleAndStopIsHarmless) {
  // Construction opens no device and starts no thread, so stop has nothing to join and can be
  // repeated.
  NativeWasapiLoopback capture([](const AudioBlock&) {}, std::nullopt, E_RENDER, true, DEVICE_STATE_ACTIVE,
                               std::make_shared<FakeAudioSystem>());
  EXPECT_FALSE(capture.is_active());
  EXPECT_EQ(capture.get_last_error(), "");
  capture.stop();
  capture.stop();
  EXPECT_FALSE(capture.is_active());
}

// One way for start to fail. arrange is a plain function pointer, so the lambdas in the table must
// not capture anything; an empty endpoint_index selects the default device.
struct SetUpFailureCase {
  const char* name;
  void (*arrange)(FakeAudioSystem&);
  std::optional<int> endpoint_index;
  const char* expected;
};

class NativeCaptureSetUp : public ::testing::TestWithParam<SetUpFailureCase> {};

TEST_P(NativeCaptureSetUp, RecordsTheStepText) {
  const SetUpFailureCase& c = GetParam();
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A"), named("B")};
  // Gives the cases without an index a working default, so they get as far as the step they mean
  // to break.
  system->default_render[E_MULTIMEDIA] = 0;
  c.arrange(*system);
  BlockSink sink;
  NativeWasapiLoopback capture(sink.callback(), c.endpoint_index, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  // Set-up runs within start: its result is false and the text is there on return, with no waiting
  // for a thread.
  EXPECT_FALSE(capture.start()) << c.name;
  EXPECT_EQ(capture.get_last_error(), c.expected) << c.name;
  EXPECT_FALSE(capture.is_active());
  capture.stop();
  // No block may have been delivered by a run that failed to start.
  EXPECT_EQ(sink.count(), 0u);
}

// The cases follow the order of set-up, from finding the endpoint to starting the client, except
// for the last, where no enumerator can be created. Each step puts its own call name before the
// error, so the text tells where set-up ended.
INSTANTIATE_TEST_SUITE_P(
    Steps, NativeCaptureSetUp,
    ::testing::Values(
        SetUpFailureCase{"index not listed", [](FakeAudioSystem&) {}, 7, "Audio endpoint 7 not found"},
        SetUpFailureCase{"enumeration failed", [](FakeAudioSystem& s) { s.enum_status = fake_failure("x"); }, 0,
                         "Audio endpoint 0 not found"},
        SetUpFailureCase{"no default", [](FakeAudioSystem& s) { s.default_render = {}; }, std::nullopt,
                         "GetDefaultAudioEndpoint failed: no endpoint"},
        SetUpFailureCase{"every role fails",
                         [](FakeAudioSystem& s) {
                           // The array is indexed by role: console, multimedia, communications.
                           // Roles are tried as multimedia, console, communications, so the error
                           // that remains is the last one tried, at the end of this list.
                           s.default_role_status = {fake_failure("console"), fake_failure("multimedia"),
                                                    fake_failure("communications")};
                         },
                         std::nullopt, "GetDefaultAudioEndpoint failed: FakeAudioError: communications"},
        SetUpFailureCase{"activate", [](FakeAudioSystem& s) { s.render[0].activate = fake_failure("denied"); },
                         std::nullopt, "IMMDevice.Activate(IAudioClient) failed: FakeAudioError: denied"},
        SetUpFailureCase{"mix format", [](FakeAudioSystem& s) { s.render[0].mix_format_status = fake_failure("m"); },
                         std::nullopt, "IAudioClient.GetMixFormat failed: FakeAudioError: m"},
        SetUpFailureCase{"no mix format", [](FakeAudioSystem& s) { s.render[0].mix_format.reset(); }, std::nullopt,
                         "IAudioClient.GetMixFormat failed: empty format"},
        SetUpFailureCase{"initialize", [](FakeAudioSystem& s) { s.render[1].initialize = fake_failure("busy"); }, 1,
                         "IAudioClient.Initialize(loopback) failed: FakeAudioError: busy"},
        SetUpFailureCase{"service", [](FakeAudioSystem& s) { s.render[0].get_service = fake_failure("s"); },
                         std::nullopt, "IAudioClient.GetService(IAudioCaptureClient) failed: FakeAudioError: s"},
        SetUpFailureCase{"start", [](FakeAudioSystem& s) { s.render[0].start = fake_failure("st"); }, std::nullopt,
                         "IAudioClient.Start failed: FakeAudioError: st"},
        SetUpFailureCase{"no server", [](FakeAudioSystem& s) { s.create_status = fake_failure("refused"); },
                         std::nullopt, "FakeAudioError: refused"}));

TEST(NativeCapture, FallsBackToTheConsoleRoleAndPassesLoopbackFlags) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  system->render[0].packets = {FakePacket{testing::float_bytes({0.5f, -0.5f}), 1}};
  // The packet comes again and again, so the run does not end by itself while the test waits for a
  // block.
  system->render[0].repeat_last_packet = true;
  // The multimedia role reports an error here instead of being unset; both lead on to the console
  // role.
  system->default_role_status[E_MULTIMEDIA] = fake_failure("multimedia");
  system->default_render[E_CONSOLE] = 0;
  BlockSink sink;
  NativeWasapiLoopback capture(sink.callback(), std::nullopt, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  ASSERT_TRUE(capture.start());
  EXPECT_EQ(capture.get_last_error(), "");
  // The capture's thread delivers in its own time: a stop right after the start may come first.
  EXPECT_TRUE(test::eventually([&] { return sink.count() > 0; })) << "the console device delivers";
  capture.stop();
  EXPECT_FALSE(capture.is_active());

  system->capture = {named("Mic")};
  // A microphone is opened directly, so loopback is off and the stream flags are expected to be 0.
  NativeWasapiLoopback input([](const AudioBlock&) {}, 0, E_CAPTURE, false, DEVICE_STATE_ACTIVE, system);
  ASSERT_TRUE(input.start());
  input.stop();
  // Flags are logged in the order the clients were initialized: loopback first, then the plain
  // input.
  const auto flags = system->log.read(&testing::FakeAudioLog::initialize_flags);
  EXPECT_EQ(flags, (std::vector<DWORD>{AUDCLNT_STREAMFLAGS_LOOPBACK, 0}));
  // Two runs, two client stops: a stop must halt the audio client as well as the thread.
  EXPECT_EQ(system->log.read(&testing::FakeAudioLog::client_stops), 2);
}

TEST(NativeCapture, DeliversPacketsAsBlocksAndReleasesThem) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  // Two frames of two channels. -1.5 lies outside the usual range and 3.0e-8 is tiny; both must
  // arrive unchanged, without clamping or rounding.
  const std::vector<float> samples{0.25f, -1.5f, 3.0e-8f, 1.0f};
  // Four steps in order: real data, a silent packet without bytes, a packet of zero frames, and a
  // read that fails and so ends the run.
  system->render[0].packets = {FakePacket{testing::float_bytes(samples), 2},
                               FakePacket{{}, 480, AUDCLNT_BUFFERFLAGS_SILENT}, FakePacket{{}, 0},
                               FakePacket{{}, 1, 0, fake_failure("lost")}};
  system->default_render[E_MULTIMEDIA] = 0;
  BlockSink sink;
  NativeWasapiLoopback capture(sink.callback(), std::nullopt, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  // A failed packet read ends the run with its text.
  EXPECT_EQ(run_until_failed(capture), "IAudioCaptureClient.GetBuffer failed: FakeAudioError: lost");
  // The failed read adds no block. The third block has one frame although the third packet has
  // none.
  ASSERT_EQ(sink.count(), 3u);
  EXPECT_EQ(sink.blocks[0].frames, 2u);
  EXPECT_EQ(sink.blocks[0].channels, 2u);
  EXPECT_EQ(sink.blocks[0].samples, samples);
  // 480 frames x 2 channels = 960 zeros. The flag alone has to produce them, as the packet carries
  // no data to read.
  EXPECT_EQ(sink.blocks[1].samples, std::vector<float>(960, 0.0f));
  EXPECT_EQ(sink.blocks[2].frames, 1u);
  // Buffers go back with the frame counts they were handed out with; the zero-frame packet and the
  // failed read release nothing.
  EXPECT_EQ(system->log.read(&testing::FakeAudioLog::released), (std::vector<UINT>{2, 480}));
  EXPECT_FALSE(capture.is_active());
}

TEST(NativeCapture, FailingCallbackReleasesThePacketAndEndsTheRun) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  system->render[0].packets = {FakePacket{testing::float_bytes({0.1f, 0.2f}), 1}};
  system->default_render[E_MULTIMEDIA] = 0;
  // The exception rises on the capture thread, where letting it escape would terminate the
  // process. It is caught and kept as the last error.
  NativeWasapiLoopback capture([](const AudioBlock&) { throw std::runtime_error("analysis broke"); }, std::nullopt,
                               E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  EXPECT_EQ(run_until_failed(capture), "runtime_error: analysis broke");
  // The packet was already held when the callback threw, so it must be given back on the error
  // path too.
  EXPECT_EQ(system->log.read(&testing::FakeAudioLog::released), (std::vector<UINT>{1}));
  // The thread ended by itself and the helper then called stop, yet the client is halted just
  // once.
  EXPECT_EQ(system->log.read(&testing::FakeAudioLog::client_stops), 1);
}

TEST(NativeCapture, ShortPacketIsAFailureAfterItsRelease) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  auto format = testing::wave_format(WAVE_FORMAT_IEEE_FLOAT, 2, 32);
  // Byte 12 is the low byte of the field in the wave format layout.
  format[12] = 4;  // nBlockAlign 4 for two float channels: the packet is too short to decode
  system->render[0].mix_format = format;
  system->render[0].packets = {FakePacket{testing::float_bytes({0.1f, 0.2f}), 2}};
  system->default_render[E_MULTIMEDIA] = 0;
  NativeWasapiLoopback capture([](const AudioBlock&) {}, std::nullopt, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  // Two frames at 4 bytes are 8, while two frames of two 4-byte floats need 16. The length is
  // checked before decoding, so nothing is read past the buffer.
  EXPECT_EQ(run_until_failed(capture), "length_error: packet holds 8 bytes, 16 needed");
  EXPECT_EQ(system->log.read(&testing::FakeAudioLog::released), (std::vector<UINT>{2}));
}

TEST(NativeCapture, RestartClearsTheLastErrorAndStopJoinsQuickly) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  system->render[0].packets = {FakePacket{testing::float_bytes({0.1f, 0.2f}), 1}};
  system->render[0].repeat_last_packet = true;
  system->default_render[E_MULTIMEDIA] = 0;
  // Just one endpoint exists, so index 5 makes the start fail.
  NativeWasapiLoopback capture([](const AudioBlock&) {}, 5, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  EXPECT_FALSE(capture.start());
  capture.stop();
  // Stopping keeps the error text, so a caller can still read it afterwards.
  EXPECT_EQ(capture.get_last_error(), "Audio endpoint 5 not found");

  NativeWasapiLoopback running([](const AudioBlock&) {}, 0, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  ASSERT_TRUE(running.start());
  ASSERT_TRUE(running.start());  // a second start ends the first run and begins anew
  // Neither starting nor ending the first run may leave an error behind.
  EXPECT_EQ(running.get_last_error(), "");
  const auto before = std::chrono::steady_clock::now();
  running.stop();
  // A stop gives up after half a second, so staying below 500 ms shows that the thread was really
  // joined and not abandoned.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_FALSE(running.is_active());
}

TEST(NativeCapture, StopGivesUpOnASlowCallbackAndTheObjectCanGo) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->render = {named("A")};
  system->render[0].packets = {FakePacket{testing::float_bytes({0.1f, 0.2f}), 1}};
  system->default_render[E_MULTIMEDIA] = 0;
  // Shared: the late thread outlives stop. The callback blocks until the test releases it (at
  // most 30 s), far beyond the bound below, so a stop that waited for it cannot pass.
  auto in_callback = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto capture = std::make_unique<NativeWasapiLoopback>(
      [in_callback, release](const AudioBlock&) {
        *in_callback = true;
        // The atomics are captured by value as shared pointers, so this loop can go on reading
        // them after the test's locals are gone.
        for (int i = 0; i < 30000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      std::nullopt, E_RENDER, true, DEVICE_STATE_ACTIVE, system);
  ASSERT_TRUE(capture->start());
  while (!*in_callback) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Timing begins once the callback is known to be blocking; otherwise stop could meet an idle
  // thread and return at once.
  const auto before = std::chrono::steady_clock::now();
  capture->stop();
  capture.reset();  // the late thread keeps what it needs and is joined once it has ended
  // Measured after the reset, so a destructor that waited for the blocked thread would break the
  // upper bound too.
  const auto waited = std::chrono::steady_clock::now() - before;
  *release = true;
  // 450 ms leaves a little room below the half second for timer differences.
  EXPECT_GE(waited, std::chrono::milliseconds(450)) << "stop waits its half second first";
  EXPECT_LT(waited, std::chrono::seconds(10)) << "then gives up (10 s holds on a loaded machine)";
}

}  // namespace
}  // namespace brilvane
