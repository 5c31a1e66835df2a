#pragma once
// A scripted PortAudio: a device and host-API list, default devices, which loopback forms the build
// offers, and per-device failures of opening and starting. Every open is recorded; the callback of
// the last stream opened can be driven by the test. Single-threaded: the analyser calls it under
// its state lock, the test drives callbacks from its own thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/portaudio_backend.h"

namespace brilvane::testing {

struct FakePaStreamState {
  PaStreamRequest request;
  PaBlockCallback callback;
  bool started = false;
  bool stopped = false;
  bool closed = false;
};

class FakePortAudioBackend final : public PortAudioBackend {
 public:
  std::vector<PaDeviceRecord> devices;
  std::vector<std::string> host_apis{"ALSA"};
  int default_input = -1;
  int default_output = -1;
  bool loopback_option = false;
  bool wasapi_loopback_flag = false;
  bool fail_initialize = false;
  std::function<void()> on_initialize;  // runs inside initialize: a library call that takes its time
  std::optional<int> fail_device_info_from;  // device_info throws from this index on
  std::set<int> fail_open;
  std::set<int> fail_start;
  int loopback_questions = 0;
  std::vector<std::shared_ptr<FakePaStreamState>> opened;

  void initialize() override;
  int device_count() override { return static_cast<int>(devices.size()); }
  PaDeviceRecord device_info(int index) override;
  int host_api_count() override { return static_cast<int>(host_apis.size()); }
  std::optional<std::string> host_api_name(int index) override;
  int default_input_device() override { return default_input; }
  int default_output_device() override { return default_output; }
  bool offers_loopback_option() override;
  bool offers_wasapi_loopback_flag() override;
  std::unique_ptr<PaInputStream> open_input_stream(const PaStreamRequest& request, PaBlockCallback callback) override;

  // Device indexes in the order they were opened.
  std::vector<int> opened_devices() const;
};

}  // namespace brilvane::testing
