#pragma once
// One client connection to the PulseAudio (or PipeWire-Pulse) server, driven by a main loop that
// runs only inside the calls below, on the thread that owns the connection. Every wait is bounded,
// so a missing or stuck server gives a failure, never a hang.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

#include "platform/audio/core_audio_types.h"

namespace brilvane::platform::pulse {

inline constexpr double PULSE_CONNECT_TIMEOUT_S = 1.0;
inline constexpr double PULSE_CALL_TIMEOUT_S = 1.0;
inline constexpr const char* PULSE_ERROR_KIND = "PulseAudioError";

// What the endpoint layer needs to know of one sink or source.
struct PulseDeviceInfo {
  std::string name;
  std::string description;
  uint32_t channels = 2;
  uint32_t rate = 48000;
  std::string monitor_source;  // sinks: the source that records what the sink plays
  bool is_monitor = false;     // sources: true for a sink's monitor
};

struct PulseServerDefaults {
  std::string sink;
  std::string source;
};

class PulseConnection {
 public:
  // Connects to the default server (PULSE_SERVER and the usual places; never spawns one).
  static CallStatus connect(std::shared_ptr<PulseConnection>& connection);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* context() const { return context_; }

  // Runs the main loop until `done` holds; false when the deadline passes or the connection fails.
  bool run_until(const std::function<bool()>& done, double timeout_s);
  // Dispatches whatever is pending without waiting.
  void pump();
  bool is_ready() const;
  // A failure carrying the server's last error text.
  CallStatus failure(const std::string& what) const;

  CallStatus list_sinks(std::vector<PulseDeviceInfo>& sinks);
  CallStatus list_sources(std::vector<PulseDeviceInfo>& sources);
  CallStatus server_defaults(PulseServerDefaults& defaults);
  // Waits for an operation to finish (and unrefs it); false on time-out.
  bool wait_for(pa_operation* operation);

 private:
  template <typename Info>
  using ListCall = pa_operation* (*)(pa_context*, void (*)(pa_context*, const Info*, int, void*), void*);
  template <typename Info>
  CallStatus list_devices(std::vector<PulseDeviceInfo>& devices, ListCall<Info> list, const char* what);

  PulseConnection() = default;
  pa_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace brilvane::platform::pulse
