// The PulseAudio endpoint layer against the test script's sound server (a null sink that is the
// default output), against a server that is not there and against one that never answers.
#include "platform/linux/pulse/pulse_audio_system.h"
#include "support/required_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace brilvane::platform {
namespace {

using namespace std::chrono_literals;

// Restoring in the destructor means that a test left early by a failed ASSERT still puts the
// variable back. The name is kept as a bare pointer, so it must outlive the object; the tests pass
// literals.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // An unset variable and an empty one are different states: no stored value means the variable
    // has to be removed again.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Any failure, or a value of another type, becomes an empty string, so the caller's comparison
// with the expected name fails instead of the helper. The store is read only if opening it
// succeeded.
std::string friendly_name(AudioEndpoint& endpoint) {
  std::shared_ptr<PropertyStore> store;
  PropertyValue value;
  if (endpoint.open_property_store(STGM_READ, store).failed() || store->get_value(PKEY_DEVICE_FRIENDLY_NAME, value).failed()) {
    return "";
  }
  return value.vt == VT_LPWSTR ? value.text : "";
}

TEST(PulseAudioSystem, MissingServerFailsPromptlyWithItsReason) {
  // Declared before the system object and so destroyed after it: the variable holds for that
  // object's whole life.
  ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/brilvane/native");
  pulse::PulseAudioSystem system;
  std::shared_ptr<AudioEndpointEnumerator> enumerator;
  const auto before = std::chrono::steady_clock::now();
  const CallStatus status = system.create_enumerator(enumerator);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "no waiting for a server; holds on a loaded machine";
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.kind, "PulseAudioError");
  EXPECT_NE(status.message.find("connect"), std::string::npos) << status.message;
}

TEST(PulseAudioSystem, ServerThatNeverAnswersFailsWithTheTimeoutKind) {
  // A socket that takes connections into its backlog and never speaks.
  const std::string path = ::testing::TempDir() + "brilvane-silent-pulse-" + std::to_string(getpid());
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the copy below includes.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind refuses a path that already exists, such as a socket file left by an earlier process with
  // the same id.
  unlink(path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Nobody calls accept: the kernel completes the client's connect from the backlog, so the client
  // gets past connecting and then waits for a reply.
  ASSERT_EQ(listen(listener, 8), 0);
  ScopedEnvironment server("PULSE_SERVER", "unix:" + path);
  pulse::PulseAudioSystem system;
  std::shared_ptr<AudioEndpointEnumerator> enumerator;
  const CallStatus status = system.create_enumerator(enumerator);
  // The socket and its file go before the assertions, which may return early.
  close(listener);
  unlink(path.c_str());
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.kind, SOUND_SERVER_TIMEOUT_KIND) << status.description();
}

class PulseTestServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sink = std::getenv("BRILVANE_TEST_SINK");
    // The variable is tested first, so without it no enumerator is requested and no other sound
    // server gets contacted by accident.
    BRILVANE_NEEDS_SERVICE(sink == nullptr || system_.create_enumerator(enumerator_).failed(),
                           "no PulseAudio test server (run under scripts/test_services.sh)");
  }
  pulse::PulseAudioSystem system_;
  std::shared_ptr<AudioEndpointEnumerator> enumerator_;
};

TEST_F(PulseTestServer, SinksAreRenderEndpointsAndMonitorsAreNoCaptureEndpoints) {
  std::shared_ptr<AudioEndpointCollection> render;
  UINT count = 0;
  ASSERT_TRUE(enumerator_->enum_audio_endpoints(E_RENDER, DEVICE_STATE_ACTIVE, render).ok);
  ASSERT_TRUE(render->get_count(count).ok);
  ASSERT_EQ(count, 1u);
  std::shared_ptr<AudioEndpoint> sink;
  ASSERT_TRUE(render->item(0, sink).ok);
  EXPECT_EQ(friendly_name(*sink), "Brilvane_Test_Sink");

  std::shared_ptr<AudioEndpointCollection> capture;
  // Asking for every state means that a monitor listed as inactive or unplugged would be counted
  // too. The count still holds 1 from above, so the call must really write the 0.
  ASSERT_TRUE(enumerator_->enum_audio_endpoints(E_CAPTURE, DEVICE_STATE_ALL, capture).ok);
  ASSERT_TRUE(capture->get_count(count).ok);
  EXPECT_EQ(count, 0u);

  std::shared_ptr<AudioEndpoint> default_sink;
  ASSERT_TRUE(enumerator_->get_default_audio_endpoint(E_RENDER, E_MULTIMEDIA, default_sink).ok);
  ASSERT_TRUE(default_sink);
  EXPECT_EQ(friendly_name(*default_sink), "Brilvane_Test_Sink");
}

TEST_F(PulseTestServer, ClientRefusesAMismatchedLoopbackFlagAndStreamsTenMillisecondPackets) {
  std::shared_ptr<AudioEndpoint> sink;
  ASSERT_TRUE(enumerator_->get_default_audio_endpoint(E_RENDER, E_CONSOLE, sink).ok);
  std::shared_ptr<AudioClient> client;
  ASSERT_TRUE(sink->activate(client).ok);
  std::optional<std::vector<uint8_t>> format;
  ASSERT_TRUE(client->get_mix_format(format).ok);
  ASSERT_TRUE(format);
  WaveFormatExtensible mix;
  // The size must match exactly before the bytes are copied over the structure.
  ASSERT_EQ(format->size(), sizeof mix);
  std::memcpy(&mix, format->data(), sizeof mix);
  EXPECT_EQ(mix.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(mix.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);

  // Without the loopback flag a render endpoint is refused. The same client is then initialized
  // correctly, so a refusal must leave it usable.
  EXPECT_TRUE(client->initialize(AUDCLNT_SHAREMODE_SHARED, 0, WASAPI_BUFFER_DURATION, 0, *format).failed());
  ASSERT_TRUE(client->initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, WASAPI_BUFFER_DURATION, 0,
                                 *format).ok);
  std::shared_ptr<AudioCaptureClient> capture;
  ASSERT_TRUE(client->get_capture_client(capture).ok);
  ASSERT_TRUE(client->start().ok);
  // Right after the start nothing is waiting yet; the sink's monitor delivers within moments.
  UINT frames = 0;
  // Up to 1000 polls with 5 ms pauses give the first packet at least 5 s to arrive; the loop ends
  // as soon as one is there.
  for (int i = 0; i < 1000 && frames == 0; ++i) {
    ASSERT_TRUE(capture->get_next_packet_size(frames).ok);
    if (frames == 0) std::this_thread::sleep_for(5ms);
  }
  ASSERT_GT(frames, 0u) << "no packet arrived in 5 s";
  // A hundredth of the sample rate is 10 ms of sound: at 48000 Hz a packet has 480 frames.
  EXPECT_EQ(frames, mix.Format.nSamplesPerSec / 100);
  EXPECT_TRUE(client->stop().ok);
}

}  // namespace
}  // namespace brilvane::platform
