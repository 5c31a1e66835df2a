/*
 * Records one sink or source and hands the audio out in packets of fixed size. initialize fixes
 * the sizes and opens a paused stream, and start lets it run. After that the reader repeats
 * get_next_packet_size, which moves server data into fifo_, get_buffer, which copies one packet
 * out, and release_buffer, which advances read_offset_. One packet can be out at a time, and fifo_
 * is not touched while it is. Sizes inside are in bytes, those at the interface in frames.
 */
#include "platform/linux/pulse/pulse_record_stream.h"

#include <algorithm>
#include <cstring>

namespace brilvane::platform::pulse {
namespace {

CallStatus unsupported(const std::string& what) { return CallStatus::failure(PULSE_ERROR_KIND, what); }

// Reads the sample layout of a raw wave-format record: float32 and int16 are what the stream offers.
CallStatus sample_spec_of(const std::vector<uint8_t>& format, pa_sample_spec& spec) {
  if (format.size() < sizeof(WaveFormatEx)) return unsupported("initialize: the format record is too short");
  WaveFormatEx header;
  // The byte vector need not be aligned for the struct, so the header is copied instead of read
  // through a cast pointer.
  std::memcpy(&header, format.data(), sizeof header);
  bool is_float = header.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  bool is_pcm = header.wFormatTag == WAVE_FORMAT_PCM;
  // An extensible record keeps its real format in SubFormat. If it is too short to hold one, both
  // flags stay false and the format is rejected below.
  if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE && header.cbSize >= WAVE_FORMAT_EXTENSIBLE_EXTRA_BYTES &&
      format.size() >= sizeof(WaveFormatExtensible)) {
    WaveFormatExtensible extensible;
    std::memcpy(&extensible, format.data(), sizeof extensible);
    is_float = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    is_pcm = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
  }
  if (is_float && header.wBitsPerSample == 32) {
    spec.format = PA_SAMPLE_FLOAT32LE;
  } else if (is_pcm && header.wBitsPerSample == 16) {
    spec.format = PA_SAMPLE_S16LE;
  } else {
    return unsupported("initialize: unsupported sample format");
  }
  // The clamp comes before the narrowing cast, which would otherwise wrap: 300 channels would turn
  // into 44.
  spec.channels = static_cast<uint8_t>(std::clamp<int>(header.nChannels, 1, PA_CHANNELS_MAX));
  spec.rate = header.nSamplesPerSec;
  if (!pa_sample_spec_valid(&spec)) return unsupported("initialize: invalid sample specification");
  return CallStatus::success();
}

}  // namespace

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, PulseDeviceInfo device,
                                     int data_flow)
    : connection_(std::move(connection)), device_(std::move(device)), data_flow_(data_flow) {}

PulseRecordStream::~PulseRecordStream() {
  // The stream belongs to the connection's context. connection_ is released only after this body
  // has run, so the context still exists here.
  if (stream_ != nullptr) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
}

// Offers 32-bit float at the device's own rate and channel count. For stereo at 48000 Hz that is 8
// bytes a frame and 384000 bytes a second.
CallStatus PulseRecordStream::get_mix_format(std::optional<std::vector<uint8_t>>& format) {
  WaveFormatExtensible mix;
  const auto channels = static_cast<WORD>(std::clamp<uint32_t>(device_.channels, 1, PA_CHANNELS_MAX));
  mix.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  mix.Format.nChannels = channels;
  mix.Format.nSamplesPerSec = device_.rate;
  mix.Format.nBlockAlign = static_cast<WORD>(channels * sizeof(float));
  mix.Format.nAvgBytesPerSec = device_.rate * mix.Format.nBlockAlign;
  mix.Format.wBitsPerSample = 32;
  mix.Format.cbSize = WAVE_FORMAT_EXTENSIBLE_EXTRA_BYTES;
  mix.wValidBitsPerSample = 32;
  mix.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  std::vector<uint8_t> bytes(sizeof mix);
  std::memcpy(bytes.data(), &mix, sizeof mix);
  format = std::move(bytes);
  return CallStatus::success();
}

CallStatus PulseRecordStream::initialize(DWORD share_mode, DWORD stream_flags, REFERENCE_TIME buffer_duration,
                                         REFERENCE_TIME, const std::vector<uint8_t>& format) {
  // stream_ is set before the connect attempt and kept if that fails, so a second try needs a new
  // client.
  if (stream_ != nullptr) return unsupported("initialize: the client is already initialised");
  if (share_mode != AUDCLNT_SHAREMODE_SHARED) return unsupported("initialize: only shared mode is offered");
  const bool loopback = (stream_flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
  // A render device must be opened with the loopback flag and a capture device without it; both
  // mismatches are refused.
  if (loopback != (data_flow_ == E_RENDER)) {
    return unsupported(loopback ? "initialize: loopback needs an output device"
                                : "initialize: an output device is recorded by loopback only");
  }
  pa_sample_spec spec{};
  if (CallStatus status = sample_spec_of(format, spec); status.failed()) return status;

  block_align_ = pa_frame_size(&spec);
  // At 44100 Hz a packet has 441 frames; rates below 100 Hz would give 0, hence the minimum of 1.
  packet_frames_ = std::max<size_t>(1, spec.rate / PULSE_PACKETS_PER_SECOND);
  // The duration counts units of 100 ns, so 10000000 is one second. A request of 0 becomes 0.05 s,
  // which for stereo float at 48000 Hz is 2400 frames or 19200 bytes.
  const double buffer_s = std::clamp(static_cast<double>(buffer_duration) / 1e7, 0.05, 10.0);
  max_buffered_bytes_ = static_cast<size_t>(buffer_s * spec.rate) * block_align_;

  stream_ = pa_stream_new(connection_->context(), "Brilvane capture", &spec, nullptr);
  if (stream_ == nullptr) return connection_->failure("initialize");
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<uint32_t>(max_buffered_bytes_);
  attributes.fragsize = static_cast<uint32_t>(packet_frames_ * block_align_);
  // These three fields matter only for playback; -1 leaves them to the server.
  attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
  const std::string& source = loopback ? device_.monitor_source : device_.name;
  // The stream starts corked, so no audio piles up between initialize and start.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
    return connection_->failure("initialize");
  }
  // Connecting only sends the request. The loop has to run until the stream leaves the creating
  // state, which may end in ready or in failure.
  const bool settled = connection_->run_until(
      [&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }, PULSE_CALL_TIMEOUT_S);
  if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) return connection_->failure("initialize");
  return CallStatus::success();
}

CallStatus PulseRecordStream::set_corked(bool corked, const char* what) {
  if (stream_ == nullptr) return unsupported(std::string(what) + ": the client is not initialised");
  if (!connection_->wait_for(pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))) {
    return connection_->failure(what);
  }
  return CallStatus::success();
}

CallStatus PulseRecordStream::start() { return set_corked(false, "start"); }

CallStatus PulseRecordStream::stop() { return set_corked(true, "stop"); }

CallStatus PulseRecordStream::get_capture_client(std::shared_ptr<AudioCaptureClient>& client) {
  if (stream_ == nullptr) return unsupported("get service: the client is not initialised");
  // The client is this same object, so it must already be owned by a shared_ptr, as it is when the
  // endpoint creates it.
  client = shared_from_this();
  return CallStatus::success();
}

CallStatus PulseRecordStream::read_pending() {
  connection_->pump();
  // Checked after the pump, because handling the pending messages is what reveals a lost server or
  // a dead stream.
  if (!connection_->is_ready() || pa_stream_get_state(stream_) != PA_STREAM_READY) {
    return connection_->failure("read");
  }
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) return connection_->failure("read");
    // Zero bytes means the buffer is empty, and an empty buffer must not be dropped.
    if (bytes == 0) break;
    if (data != nullptr) {
      const auto* first = static_cast<const uint8_t*>(data);
      fifo_.insert(fifo_.end(), first, first + bytes);
    } else {
      fifo_.insert(fifo_.end(), bytes, uint8_t{0});  // a hole in the stream reads as silence
    }
    // peek returns the same fragment again until it is dropped.
    pa_stream_drop(stream_);
  }
  // When the reader lags, the oldest audio is skipped in whole frames so that channels stay
  // aligned: with 8-byte frames, an excess of 20 bytes skips 16.
  if (buffered_bytes() > max_buffered_bytes_) {
    const size_t excess = buffered_bytes() - max_buffered_bytes_;
    read_offset_ += excess - excess % block_align_;
  }
  // Erasing shifts the remaining bytes, so it waits until at least half the buffer is consumed:
  // with 19200 bytes held, an offset of 3840 stays and 9600 triggers it.
  if (read_offset_ > 0 && read_offset_ * 2 >= fifo_.size()) {
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(read_offset_));
    read_offset_ = 0;
  }
  return CallStatus::success();
}

CallStatus PulseRecordStream::get_next_packet_size(UINT& frames) {
  frames = 0;
  if (stream_ == nullptr) return unsupported("next packet size: the client is not initialised");
  // While a packet is out no new data is read, and the size reported still counts that packet,
  // since its bytes are consumed only on release.
  if (!packet_out_) {
    if (CallStatus status = read_pending(); status.failed()) return status;
  }
  // The result is either 0 or one full packet; a partial one waits for more data.
  if (buffered_bytes() >= packet_frames_ * block_align_) frames = static_cast<UINT>(packet_frames_);
  return CallStatus::success();
}

// Does not read from the server itself, so get_next_packet_size has to be called first to fill
// fifo_.
CallStatus PulseRecordStream::get_buffer(CapturePacket& packet) {
  const size_t bytes = packet_frames_ * block_align_;
  if (stream_ == nullptr || packet_out_ || bytes == 0 || buffered_bytes() < bytes) {
    return unsupported("get buffer: no packet is pending");
  }
  const auto first = fifo_.begin() + static_cast<std::ptrdiff_t>(read_offset_);
  // The copy keeps the returned pointer valid until the next get_buffer, even if fifo_ is moved or
  // grows after the release.
  packet_.assign(first, first + static_cast<std::ptrdiff_t>(bytes));
  packet = CapturePacket{packet_.data(), static_cast<UINT>(packet_frames_), 0, 0, 0};
  packet_out_ = true;
  return CallStatus::success();
}

CallStatus PulseRecordStream::release_buffer(UINT frames_read) {
  if (!packet_out_) return unsupported("release buffer: no packet is held");
  packet_out_ = false;
  // Releasing fewer frames keeps the rest: after 200 of 480, the next packet starts at frame 200,
  // and releasing 0 offers the same packet again.
  read_offset_ += std::min<size_t>(frames_read, packet_frames_) * block_align_;
  return CallStatus::success();
}

}  // namespace brilvane::platform::pulse
