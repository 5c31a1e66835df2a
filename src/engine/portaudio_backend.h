#pragma once
// The PortAudio calls the audio analyser makes, behind a seam so that the source choice can be
// tested without sound hardware. The real backend (portaudio_library.h) is initialised once per
// process and never terminated. Failures throw PortAudioError (message: PortAudio's text and code).
//
// Threads: called from the analyser's start/stop (under its state lock); the stream callback runs
// on PortAudio's callback thread and must not throw (the backend catches and aborts the stream).
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace brilvane {

class PortAudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the analyser reads of one PortAudio device (absent fields: no name, host API -1, 0 channels).
struct PaDeviceRecord {
  std::optional<std::string> name;
  int host_api = -1;
  int max_input_channels = 0;
  int max_output_channels = 0;
  double default_sample_rate = 0.0;
  double default_high_input_latency = 0.0;
};

// An input-only stream of interleaved float32 samples.
struct PaStreamRequest {
  int device = -1;
  int channels = 1;
  double sample_rate = 44100.0;
  unsigned long frames_per_buffer = 2048;
  double suggested_latency = 0.0;
  bool loopback_option = false;      // loopback through the open call's own option
  bool wasapi_loopback_flag = false; // loopback through the WASAPI stream-info flag
};

// Called once per block with `frames` × `channels` interleaved samples; false aborts the stream.
using PaBlockCallback = std::function<bool(const float* samples, unsigned long frames, int channels)>;

class PaInputStream {
 public:
  virtual ~PaInputStream() = default;  // closes the stream if still open
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void close() = 0;
  // PortAudio's Pa_IsStreamActive: 1 when running, 0 when stopped, negative on error.
  virtual int is_active() = 0;
};

class PortAudioBackend {
 public:
  virtual ~PortAudioBackend() = default;
  // Loads and initialises the library once; later calls do nothing. Throws on failure.
  virtual void initialize() = 0;
  virtual int device_count() = 0;
  // Throws for an index PortAudio does not know.
  virtual PaDeviceRecord device_info(int index) = 0;
  virtual int host_api_count() = 0;
  virtual std::optional<std::string> host_api_name(int index) = 0;
  virtual int default_input_device() = 0;   // negative: none
  virtual int default_output_device() = 0;  // negative: none
  // Which loopback forms this PortAudio build offers (ALSA builds offer neither).
  virtual bool offers_loopback_option() = 0;
  virtual bool offers_wasapi_loopback_flag() = 0;
  virtual std::unique_ptr<PaInputStream> open_input_stream(const PaStreamRequest& request,
                                                           PaBlockCallback callback) = 0;
};

// The process-wide real backend over the PortAudio library. Never null.
std::shared_ptr<PortAudioBackend> default_portaudio_backend();

}  // namespace brilvane
