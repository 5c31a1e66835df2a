#pragma once
// The audio client of one PulseAudio sink or source: a record stream on the source (a sink is
// recorded through its monitor source, which is what loopback means here). The stream is read in
// packets of 10 ms so that consumers see blocks of the size a polled endpoint would hand out; up to
// the requested buffer duration is kept, older audio is dropped when the reader falls behind.
// Lives on the thread of its connection (see audio_endpoint_api.h).
#include <memory>
#include <vector>

#include "platform/audio/audio_endpoint_api.h"
#include "platform/linux/pulse/pulse_connection.h"

namespace brilvane::platform::pulse {

inline constexpr uint32_t PULSE_PACKETS_PER_SECOND = 100;

class PulseRecordStream final : public AudioClient,
                                public AudioCaptureClient,
                                public std::enable_shared_from_this<PulseRecordStream> {
 public:
  PulseRecordStream(std::shared_ptr<PulseConnection> connection, PulseDeviceInfo device, int data_flow);
  ~PulseRecordStream() override;

  CallStatus initialize(DWORD share_mode, DWORD stream_flags, REFERENCE_TIME buffer_duration,
                        REFERENCE_TIME periodicity, const std::vector<uint8_t>& format) override;
  CallStatus get_mix_format(std::optional<std::vector<uint8_t>>& format) override;
  CallStatus start() override;
  CallStatus stop() override;
  CallStatus get_capture_client(std::shared_ptr<AudioCaptureClient>& client) override;

  CallStatus get_buffer(CapturePacket& packet) override;
  CallStatus release_buffer(UINT frames_read) override;
  CallStatus get_next_packet_size(UINT& frames) override;

 private:
  CallStatus set_corked(bool corked, const char* what);
  CallStatus read_pending();
  size_t buffered_bytes() const { return fifo_.size() - read_offset_; }

  std::shared_ptr<PulseConnection> connection_;
  PulseDeviceInfo device_;
  int data_flow_;
  pa_stream* stream_ = nullptr;
  size_t block_align_ = 0;
  size_t packet_frames_ = 0;
  size_t max_buffered_bytes_ = 0;
  std::vector<uint8_t> fifo_;
  size_t read_offset_ = 0;
  std::vector<uint8_t> packet_;
  bool packet_out_ = false;
};

}  // namespace brilvane::platform::pulse
