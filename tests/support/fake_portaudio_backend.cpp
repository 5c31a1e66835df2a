/*
 * Plays PortAudio from the lists and flags the test has set. Opening a stream creates a state
 * record shared by the stream and the opened list. The test can therefore still read the flags and
 * call the callback after the stream object is gone.
 */
#include "support/fake_portaudio_backend.h"

namespace brilvane::testing {
namespace {

class FakePaStream final : public PaInputStream {
 public:
  FakePaStream(std::shared_ptr<FakePaStreamState> state, bool fail_start)
      : state_(std::move(state)), fail_start_(fail_start) {}
  // Destruction counts as closing, even without a call to close().
  ~FakePaStream() override { state_->closed = true; }
  void start() override {
    if (fail_start_) throw PortAudioError("Pa_StartStream: Device unavailable [PaErrorCode -9985]");
    state_->started = true;
  }
  void stop() override { state_->stopped = true; }
  void close() override { state_->closed = true; }
  int is_active() override { return state_->started && !state_->stopped && !state_->closed ? 1 : 0; }

 private:
  std::shared_ptr<FakePaStreamState> state_;
  bool fail_start_;
};

}  // namespace

void FakePortAudioBackend::initialize() {
  // The hook runs first, so it also runs when initialization is set to fail.
  if (on_initialize) on_initialize();
  if (fail_initialize) throw PortAudioError("Pa_Initialize: Host error [PaErrorCode -9999]");
}

PaDeviceRecord FakePortAudioBackend::device_info(int index) {
  // With 4 devices and a failure index of 2, devices 0 and 1 answer while 2 and 3 throw, though
  // device_count() still says 4.
  if (index < 0 || index >= device_count() || (fail_device_info_from && index >= *fail_device_info_from)) {
    throw PortAudioError("Pa_GetDeviceInfo: no device " + std::to_string(index));
  }
  return devices[static_cast<size_t>(index)];
}

std::optional<std::string> FakePortAudioBackend::host_api_name(int index) {
  if (index < 0 || index >= host_api_count()) return std::nullopt;
  return host_apis[static_cast<size_t>(index)];
}

bool FakePortAudioBackend::offers_loopback_option() {
  // Both loopback questions add to this one counter.
  ++loopback_questions;
  return loopback_option;
}

bool FakePortAudioBackend::offers_wasapi_loopback_flag() {
  ++loopback_questions;
  return wasapi_loopback_flag;
}

std::unique_ptr<PaInputStream> FakePortAudioBackend::open_input_stream(const PaStreamRequest& request,
                                                                       PaBlockCallback callback) {
  auto state = std::make_shared<FakePaStreamState>();
  state->request = request;
  state->callback = std::move(callback);
  // Recorded before the failure check, so opened_devices() lists refused attempts too.
  opened.push_back(state);
  if (fail_open.count(request.device) != 0) {
    state->closed = true;
    throw PortAudioError("Pa_OpenStream: Invalid device [PaErrorCode -9996]");
  }
  // A start failure is chosen here by device but thrown only from start(), after a successful
  // open.
  return std::make_unique<FakePaStream>(state, fail_start.count(request.device) != 0);
}

std::vector<int> FakePortAudioBackend::opened_devices() const {
  std::vector<int> devices_opened;
  for (const auto& state : opened) devices_opened.push_back(state->request.device);
  return devices_opened;
}

}  // namespace brilvane::testing
