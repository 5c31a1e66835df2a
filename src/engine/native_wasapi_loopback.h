#pragma once
// NativeWasapiLoopback: the application's own endpoint capture client. One object captures one
// audio endpoint — the loopback of an output (render) endpoint, or an input (capture) endpoint — on
// a capture thread of its own and hands every packet to `on_audio` as an AudioBlock. The class
// operations list the endpoints of one direction with their friendly names and need no object.
//
// Threads: start/stop/is_active/get_last_error on any one caller thread at a time; `on_audio` runs on
// the capture thread with no lock of this object held. The capture thread shares the object's state
// (shared ownership), so a thread that outlives stop's bounded join never touches freed memory; it is
// kept in a process-wide retired list and joined once it has ended. Each run carries a generation,
// so a late thread of an earlier run can neither report nor mark the object active.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_block.h"
#include "platform/audio/audio_endpoint_api.h"

namespace brilvane {

using platform::DEVICE_STATE_ACTIVE;
using platform::DEVICE_STATE_ALL;
using platform::E_CAPTURE;
using platform::E_RENDER;

inline constexpr double NATIVE_START_WAIT_S = 1.2;
inline constexpr double NATIVE_START_POLL_S = 0.02;
inline constexpr double NATIVE_STOP_JOIN_S = 0.5;
inline constexpr double NATIVE_IDLE_POLL_S = 0.004;

// One listed endpoint: its position in the collection of its listing, and its friendly name.
struct AudioEndpointEntry {
  int endpoint_index = 0;
  std::string friendly_name;
  std::string id;  // the sound server's own name for it (AudioEndpoint::get_id); may be empty
  friend bool operator==(const AudioEndpointEntry&, const AudioEndpointEntry&) = default;
};

// The internal form, holding the endpoint itself (owned by whoever receives the entry).
struct AudioEndpointDeviceEntry {
  int endpoint_index = 0;
  std::string friendly_name;
  std::string id;
  std::shared_ptr<platform::AudioEndpoint> device;
};

using AudioBlockCallback = std::function<void(const AudioBlock&)>;
using AudioSystemPtr = std::shared_ptr<platform::AudioSystem>;

class NativeWasapiLoopback {
 public:
  explicit NativeWasapiLoopback(AudioBlockCallback on_audio, std::optional<int> endpoint_index = std::nullopt,
                                int data_flow = E_RENDER, bool loopback = true, int state_mask = DEVICE_STATE_ACTIVE,
                                AudioSystemPtr system = platform::default_audio_system());
  ~NativeWasapiLoopback();
  NativeWasapiLoopback(const NativeWasapiLoopback&) = delete;
  NativeWasapiLoopback& operator=(const NativeWasapiLoopback&) = delete;

  // Starts the capture thread and waits up to 1.2 s until it is active (true) or reports an error.
  bool start();
  // Ends the run; joins the thread for up to 0.5 s. Harmless when nothing runs.
  void stop();
  bool is_active() const;
  std::string get_last_error() const;

  static std::vector<AudioEndpointEntry> list_render_devices(const AudioSystemPtr& system = platform::default_audio_system());
  static std::vector<AudioEndpointEntry> list_capture_devices(const AudioSystemPtr& system = platform::default_audio_system());
  static std::vector<AudioEndpointEntry> list_all_render_devices(const AudioSystemPtr& system = platform::default_audio_system());
  static std::vector<AudioEndpointEntry> list_all_capture_devices(const AudioSystemPtr& system = platform::default_audio_system());
  // The default endpoint's friendly name, else "Default Output".
  static std::string default_device_name(int data_flow = E_RENDER,
                                         const AudioSystemPtr& system = platform::default_audio_system());
  // The active render endpoint's friendly name, else "Output Device <index>".
  static std::string render_endpoint_name(int endpoint_index,
                                          const AudioSystemPtr& system = platform::default_audio_system());

  // Used by the capture thread as well as the listings.
  static std::vector<AudioEndpointDeviceEntry> _enum_devices(platform::AudioEndpointEnumerator& enumerator,
                                                             int data_flow, int state_mask = DEVICE_STATE_ACTIVE);
  static std::string _device_friendly_name(platform::AudioEndpoint& device, const std::string& fallback);
  static void _propvariant_clear(platform::PropertyValue& prop);

  struct Shared;         // state shared with the capture thread (native_capture_state.h)
  struct CaptureThread;  // a capture thread and its completion signal

 private:
  static std::vector<AudioEndpointEntry> _list_devices(int data_flow, int state_mask, const AudioSystemPtr& system);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<CaptureThread> thread_;
};

}  // namespace brilvane
