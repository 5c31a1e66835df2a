#pragma once
// A scripted stand-in for the platform audio endpoint layer: render and capture endpoints with
// names, failures per call, a mix format and a queue of packets; it records what the capture code
// asked of it. Configure before use; the log may be read while a capture thread runs.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_endpoint_api.h"

namespace brilvane::testing {

using platform::CallStatus;

CallStatus fake_failure(const std::string& message);

// A raw mix-format record: tag, channels, bits, block alignment, cbSize and, for the extensible tag,
// the sub-format.
std::vector<uint8_t> wave_format(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t cb_size = 0,
                                 const platform::Guid& sub_format = platform::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);

struct FakePacket {
  std::vector<uint8_t> bytes;
  platform::UINT frames = 0;
  platform::DWORD flags = 0;
  CallStatus get_buffer;  // a failure is returned instead of the packet
};

std::vector<uint8_t> float_bytes(const std::vector<float>& samples);
std::vector<uint8_t> int16_bytes(const std::vector<int16_t>& samples);

struct FakeEndpointSpec {
  std::optional<std::string> friendly_name;  // none: the property has no text
  std::string id;                            // the server's own name; empty: none
  platform::WORD name_type = platform::VT_LPWSTR;
  bool item_fails = false;
  CallStatus activate;
  CallStatus open_property_store;
  CallStatus mix_format_status;
  std::optional<std::vector<uint8_t>> mix_format = wave_format(platform::WAVE_FORMAT_IEEE_FLOAT, 2, 32);
  CallStatus initialize;
  CallStatus get_service;
  CallStatus start;
  CallStatus release_buffer;
  std::vector<FakePacket> packets;
  bool repeat_last_packet = false;  // then stream the last packet, one per poll
  CallStatus next_packet_size;      // returned from the first packet-size call on
};

struct FakeAudioLog {
  std::mutex mutex;
  std::vector<platform::DWORD> initialize_flags;
  std::vector<platform::UINT> released;
  int client_stops = 0;
  int enumerators = 0;

  template <typename T>
  T read(T FakeAudioLog::*field) {
    std::lock_guard guard(mutex);
    return this->*field;
  }
};

class FakeAudioSystem final : public platform::AudioSystem {
 public:
  std::vector<FakeEndpointSpec> render;
  std::vector<FakeEndpointSpec> capture;
  // Default endpoint per role (console 0, multimedia 1, communications 2): an index or none.
  std::array<std::optional<size_t>, 3> default_render{};
  std::array<std::optional<size_t>, 3> default_capture{};
  std::array<CallStatus, 3> default_role_status{};
  CallStatus create_status;
  std::function<void()> on_create;  // runs inside create_enumerator, on the capture thread
  CallStatus enum_status;
  FakeAudioLog log;

  CallStatus create_enumerator(std::shared_ptr<platform::AudioEndpointEnumerator>& enumerator) override;
};

}  // namespace brilvane::testing
