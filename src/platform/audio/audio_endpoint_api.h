#pragma once
// Our own small interface to the system's audio endpoints: an enumerator that lists render (output)
// and capture (input) endpoints or names the default one, endpoints with a property store and an
// audio client, and a polled capture client that hands out packets. Every call answers with a
// CallStatus instead of throwing; out-values are valid only after a successful call.
//
// Threads: objects obtained from one enumerator belong to the thread that created that enumerator
// and are used there only (no locking inside). Different enumerators may live on different threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/core_audio_types.h"

namespace brilvane::platform {

// One captured packet, valid until release_buffer. `data` points at frames × block-align bytes.
struct CapturePacket {
  const uint8_t* data = nullptr;
  UINT frames = 0;
  DWORD flags = 0;
  uint64_t device_position = 0;
  uint64_t qpc_position = 0;
};

class AudioCaptureClient {
 public:
  virtual ~AudioCaptureClient() = default;
  virtual CallStatus get_buffer(CapturePacket& packet) = 0;
  virtual CallStatus release_buffer(UINT frames_read) = 0;
  virtual CallStatus get_next_packet_size(UINT& frames) = 0;
};

class AudioClient {
 public:
  virtual ~AudioClient() = default;
  // `format` is the raw mix-format record (WaveFormatEx plus cbSize bytes).
  virtual CallStatus initialize(DWORD share_mode, DWORD stream_flags, REFERENCE_TIME buffer_duration,
                                REFERENCE_TIME periodicity, const std::vector<uint8_t>& format) = 0;
  // Succeeds with an absent record when the endpoint has no mix format.
  virtual CallStatus get_mix_format(std::optional<std::vector<uint8_t>>& format) = 0;
  virtual CallStatus start() = 0;
  virtual CallStatus stop() = 0;
  virtual CallStatus get_capture_client(std::shared_ptr<AudioCaptureClient>& client) = 0;
};

class PropertyStore {
 public:
  virtual ~PropertyStore() = default;
  virtual CallStatus get_value(const PropertyKey& key, PropertyValue& value) = 0;
};

class AudioEndpoint {
 public:
  virtual ~AudioEndpoint() = default;
  virtual CallStatus activate(std::shared_ptr<AudioClient>& client) = 0;
  virtual CallStatus open_property_store(DWORD access, std::shared_ptr<PropertyStore>& store) = 0;
  // The endpoint's own name at the sound server: stable and unique, unlike its friendly name,
  // which the server may translate and two identical devices share. Empty when it has none.
  virtual CallStatus get_id(std::string& id) = 0;
};

class AudioEndpointCollection {
 public:
  virtual ~AudioEndpointCollection() = default;
  virtual CallStatus get_count(UINT& count) = 0;
  virtual CallStatus item(UINT index, std::shared_ptr<AudioEndpoint>& endpoint) = 0;
};

class AudioEndpointEnumerator {
 public:
  virtual ~AudioEndpointEnumerator() = default;
  virtual CallStatus enum_audio_endpoints(int data_flow, int state_mask,
                                          std::shared_ptr<AudioEndpointCollection>& collection) = 0;
  // Succeeds with a null endpoint when the role has no default.
  virtual CallStatus get_default_audio_endpoint(int data_flow, int role, std::shared_ptr<AudioEndpoint>& endpoint) = 0;
};

// The entry point: makes an enumerator bound to the calling thread (a connection to the sound server).
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  virtual CallStatus create_enumerator(std::shared_ptr<AudioEndpointEnumerator>& enumerator) = 0;
};

// The process-wide real audio system (PulseAudio client on Linux). Never null.
std::shared_ptr<AudioSystem> default_audio_system();

}  // namespace brilvane::platform
