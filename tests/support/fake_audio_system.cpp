/*
 * Answers the capture code's calls from the endpoint specs held in a FakeAudioSystem. Control runs
 * down a chain: the system creates an enumerator, which gives endpoints directly or through a
 * collection, and an endpoint gives a property store or a capture client that plays the scripted
 * packets. These objects keep references to the specs and the log, not copies, so the system must
 * outlive them and its endpoint lists must not be resized while they are in use. The log's mutex
 * guards what the calls record; the specs are read without a lock.
 */
#include "support/fake_audio_system.h"

#include <cstring>

namespace brilvane::testing {

using namespace platform;

CallStatus fake_failure(const std::string& message) { return CallStatus::failure("FakeAudioError", message); }

std::vector<uint8_t> wave_format(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t cb_size,
                                 const Guid& sub_format) {
  WaveFormatExtensible format;
  format.Format.wFormatTag = tag;
  format.Format.nChannels = channels;
  format.Format.nSamplesPerSec = 48000;
  format.Format.wBitsPerSample = bits;
  // Bytes per frame: 2 channels of 32 bits give 2 * 32 / 8 = 8, and so 384000 bytes per second
  // below.
  format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.Format.nAvgBytesPerSec = 48000u * format.Format.nBlockAlign;
  format.Format.cbSize = cb_size;
  format.SubFormat = sub_format;
  // Only the extensible tag yields the full record. For other tags the copy ends after the leading
  // WaveFormatEx, which drops the sub-format, while cbSize stays as the caller gave it.
  const size_t size = tag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WaveFormatExtensible) : sizeof(WaveFormatEx);
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), &format, size);
  return bytes;
}

std::vector<uint8_t> float_bytes(const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> int16_bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(int16_t));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

namespace {

// One object serves as both the client and its capture service, so both share a single position in
// the packet script. It must be owned by a shared_ptr, as get_capture_client hands out
// shared_from_this().
class FakeCapture final : public AudioClient, public AudioCaptureClient, public std::enable_shared_from_this<FakeCapture> {
 public:
  FakeCapture(const FakeEndpointSpec& spec, FakeAudioLog& log) : spec_(spec), log_(log) {}

  CallStatus initialize(DWORD, DWORD flags, REFERENCE_TIME, REFERENCE_TIME, const std::vector<uint8_t>&) override {
    std::lock_guard guard(log_.mutex);
    // Recorded before the scripted status is returned, so refused attempts show up in the log too.
    log_.initialize_flags.push_back(flags);
    return spec_.initialize;
  }
  CallStatus get_mix_format(std::optional<std::vector<uint8_t>>& format) override {
    // The format is filled in even when the status is a failure; a caller has to go by the status.
    format = spec_.mix_format;
    return spec_.mix_format_status;
  }
  CallStatus start() override { return spec_.start; }
  CallStatus stop() override {
    std::lock_guard guard(log_.mutex);
    ++log_.client_stops;
    return CallStatus::success();
  }
  CallStatus get_capture_client(std::shared_ptr<AudioCaptureClient>& client) override {
    client = shared_from_this();
    return spec_.get_service;
  }
  CallStatus get_buffer(CapturePacket& packet) override {
    // Needs a packet to be there, as get_next_packet_size reports: current() indexes the list and
    // an empty one has no last element. The reference stays valid across advance(), which moves
    // only the index.
    const FakePacket& source = current();
    if (source.get_buffer.failed()) {
      // A failing packet is used up as well, so the next call reaches the one after it instead of
      // failing again.
      advance();
      return source.get_buffer;
    }
    // The packet points into the spec's own bytes without a copy. The position moves on here and
    // not in release_buffer, which only records the frame count.
    packet = CapturePacket{source.bytes.data(), source.frames, source.flags, 0, 0};
    advance();
    return CallStatus::success();
  }
  CallStatus release_buffer(UINT frames) override {
    std::lock_guard guard(log_.mutex);
    log_.released.push_back(frames);
    return spec_.release_buffer;
  }
  CallStatus get_next_packet_size(UINT& frames) override {
    if (spec_.next_packet_size.failed()) return spec_.next_packet_size;
    // A repeated packet arrives once per poll, as a real-time endpoint's would, so drains end.
    const bool repeating = next_ >= spec_.packets.size();
    // At least 1 frame is announced for a waiting packet, so that an entry with 0 frames, such as
    // one that only scripts a get_buffer failure, is still fetched. With one repeated packet of
    // 480 frames, the first drain sees 480, 480, 0 and later ones 480, 0.
    frames = has_packet() && !(repeating && drained_) ? std::max<UINT>(1, current().frames) : 0;
    // Set by a repeated packet and cleared by the 0 that follows it, which lets the next poll see
    // the packet again.
    drained_ = repeating && frames > 0;
    return CallStatus::success();
  }

 private:
  bool has_packet() const { return next_ < spec_.packets.size() || (spec_.repeat_last_packet && !spec_.packets.empty()); }
  // Once the script is used up, next_ equals the list's size, and the clamp makes this the last
  // packet, the one that repeats.
  const FakePacket& current() const { return spec_.packets[std::min(next_, spec_.packets.size() - 1)]; }
  void advance() {
    if (next_ < spec_.packets.size()) ++next_;
  }

  const FakeEndpointSpec& spec_;
  FakeAudioLog& log_;
  size_t next_ = 0;
  bool drained_ = false;
};

class FakeStore final : public PropertyStore {
 public:
  explicit FakeStore(const FakeEndpointSpec& spec) : spec_(spec) {}
  CallStatus get_value(const PropertyKey& key, PropertyValue& value) override {
    // Keys other than the friendly name leave the value cleared and still succeed.
    value.clear();
    if (key == PKEY_DEVICE_FRIENDLY_NAME) {
      value.vt = spec_.name_type;
      // Tells a missing name from an empty one, since the text is "" in both cases.
      value.has_text = spec_.friendly_name.has_value();
      value.text = spec_.friendly_name.value_or("");
    }
    return CallStatus::success();
  }

 private:
  const FakeEndpointSpec& spec_;
};

class FakeEndpoint final : public AudioEndpoint {
 public:
  FakeEndpoint(const FakeEndpointSpec& spec, FakeAudioLog& log) : spec_(spec), log_(log) {}
  CallStatus activate(std::shared_ptr<AudioClient>& client) override {
    if (spec_.activate.failed()) return spec_.activate;
    // A new client per activation, so the packet script starts again from its first packet.
    client = std::make_shared<FakeCapture>(spec_, log_);
    return CallStatus::success();
  }
  CallStatus open_property_store(DWORD, std::shared_ptr<PropertyStore>& store) override {
    if (spec_.open_property_store.failed()) return spec_.open_property_store;
    store = std::make_shared<FakeStore>(spec_);
    return CallStatus::success();
  }
  CallStatus get_id(std::string& id) override {
    id = spec_.id;
    return CallStatus::success();
  }

 private:
  const FakeEndpointSpec& spec_;
  FakeAudioLog& log_;
};

class FakeCollection final : public AudioEndpointCollection {
 public:
  FakeCollection(const std::vector<FakeEndpointSpec>& specs, FakeAudioLog& log) : specs_(specs), log_(log) {}
  CallStatus get_count(UINT& count) override {
    count = static_cast<UINT>(specs_.size());
    return CallStatus::success();
  }
  CallStatus item(UINT index, std::shared_ptr<AudioEndpoint>& endpoint) override {
    // An item that fails is still included in get_count, so a caller meets the failure in the
    // middle of its loop.
    if (index >= specs_.size() || specs_[index].item_fails) return fake_failure("no item");
    endpoint = std::make_shared<FakeEndpoint>(specs_[index], log_);
    return CallStatus::success();
  }

 private:
  const std::vector<FakeEndpointSpec>& specs_;
  FakeAudioLog& log_;
};

class FakeEnumerator final : public AudioEndpointEnumerator {
 public:
  explicit FakeEnumerator(FakeAudioSystem& system) : system_(system) {}
  CallStatus enum_audio_endpoints(int data_flow, int, std::shared_ptr<AudioEndpointCollection>& collection) override {
    if (system_.enum_status.failed()) return system_.enum_status;
    collection = std::make_shared<FakeCollection>(data_flow == E_RENDER ? system_.render : system_.capture, system_.log);
    return CallStatus::success();
  }
  CallStatus get_default_audio_endpoint(int data_flow, int role, std::shared_ptr<AudioEndpoint>& endpoint) override {
    // The role indexes arrays of three and must be 0, 1 or 2. A role's scripted failure applies to
    // render and capture alike.
    const auto slot = static_cast<size_t>(role);
    if (system_.default_role_status[slot].failed()) return system_.default_role_status[slot];
    const auto& defaults = data_flow == E_RENDER ? system_.default_render : system_.default_capture;
    const auto& specs = data_flow == E_RENDER ? system_.render : system_.capture;
    // With no default set, or an index past the list, the call succeeds with a null endpoint.
    endpoint.reset();
    if (defaults[slot] && *defaults[slot] < specs.size()) {
      endpoint = std::make_shared<FakeEndpoint>(specs[*defaults[slot]], system_.log);
    }
    return CallStatus::success();
  }

 private:
  FakeAudioSystem& system_;
};

}  // namespace

CallStatus FakeAudioSystem::create_enumerator(std::shared_ptr<AudioEndpointEnumerator>& enumerator) {
  {
    // The lock ends before on_create runs: the mutex is not recursive, and a hook that reads the
    // log would otherwise deadlock. The count includes attempts that then fail.
    std::lock_guard guard(log.mutex);
    ++log.enumerators;
  }
  if (on_create) on_create();
  if (create_status.failed()) return create_status;
  enumerator = std::make_shared<FakeEnumerator>(*this);
  return CallStatus::success();
}

}  // namespace brilvane::testing
