// The real PortAudioBackend over the PortAudio C library (its ALSA host API on Linux).
#include <portaudio.h>

#include <mutex>

#include "engine/portaudio_backend.h"

namespace brilvane {
namespace {

// Joins the call's name, PortAudio's text and the numeric code, so an invalid device in open reads
// "Pa_OpenStream: Invalid device [PaErrorCode -9996]".
[[noreturn]] void throw_pa(const char* what, PaError error) {
  throw PortAudioError(std::string(what) + ": " + Pa_GetErrorText(error) + " [PaErrorCode " + std::to_string(error) +
                       "]");
}

// Owns one PortAudio stream handle; a null stream_ means not opened or already closed. PortAudio
// keeps the object's address as callback data, so the object must stay in place until the stream
// is closed.
class PortAudioStream final : public PaInputStream {
 public:
  explicit PortAudioStream(PaBlockCallback callback, int channels)
      : callback_(std::move(callback)), channels_(channels) {}
  ~PortAudioStream() override {
    // close() can throw, and an exception leaving a destructor would end the program.
    try {
      close();
    } catch (...) {
    }
  }

  void open(const PaStreamRequest& request) {
    PaStreamParameters input{};
    input.device = request.device;
    input.channelCount = request.channels;
    // Without the non-interleaved flag, samples arrive as one interleaved float buffer, which is
    // what on_block casts to.
    input.sampleFormat = paFloat32;
    input.suggestedLatency = request.suggested_latency;
    input.hostApiSpecificStreamInfo = nullptr;
    // The null output parameters make this an input-only stream, and `this` comes back to on_block
    // as its user pointer.
    const PaError error = Pa_OpenStream(&stream_, &input, nullptr, request.sample_rate, request.frames_per_buffer,
                                        paNoFlag, &PortAudioStream::on_block, this);
    if (error != paNoError) {
      // After a failed open the handle must be null, or the destructor would pass it to
      // Pa_CloseStream.
      stream_ = nullptr;
      throw_pa("Pa_OpenStream", error);
    }
  }
  void start() override {
    // Starting a closed stream is an error, whereas stop and close quietly accept one.
    if (stream_ == nullptr) throw PortAudioError("Pa_StartStream: the stream is closed");
    if (const PaError error = Pa_StartStream(stream_); error != paNoError) throw_pa("Pa_StartStream", error);
  }
  void stop() override {
    if (stream_ == nullptr) return;
    if (const PaError error = Pa_StopStream(stream_); error != paNoError) throw_pa("Pa_StopStream", error);
  }
  void close() override {
    if (stream_ == nullptr) return;
    PaStream* stream = stream_;
    // Cleared before the call, so that even after a failed close the handle is not closed a second
    // time.
    stream_ = nullptr;
    if (const PaError error = Pa_CloseStream(stream); error != paNoError) throw_pa("Pa_CloseStream", error);
  }
  // PortAudio's answer passes through: 1 while active, 0 when not, and a negative error code on
  // failure.
  int is_active() override { return stream_ == nullptr ? 0 : Pa_IsStreamActive(stream_); }

 private:
  // No exception may cross back into PortAudio: a failing block aborts the stream.
  static int on_block(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioStream*>(user);
    try {
      // The callback decides whether capture goes on: true continues, false aborts the stream just
      // as an exception does.
      return self->callback_(static_cast<const float*>(input), frames, self->channels_) ? paContinue : paAbort;
    } catch (...) {
      return paAbort;
    }
  }

  PaBlockCallback callback_;
  int channels_;
  PaStream* stream_ = nullptr;
};

class PortAudioLibrary final : public PortAudioBackend {
 public:
  void initialize() override {
    std::lock_guard guard(mutex_);
    // The flag is set only after success, so a failed attempt can be repeated, and the lock keeps
    // two first callers from both initialising.
    if (initialised_) return;
    if (const PaError error = Pa_Initialize(); error != paNoError) throw_pa("Pa_Initialize", error);
    initialised_ = true;
  }
  int device_count() override {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    // A negative count is a PaError code, hence its use as the error argument.
    if (count < 0) throw_pa("Pa_GetDeviceCount", count);
    return count;
  }
  PaDeviceRecord device_info(int index) override {
    // The structure belongs to PortAudio, so its fields are copied into a record the caller can
    // keep.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) throw PortAudioError("Pa_GetDeviceInfo: no device " + std::to_string(index));
    PaDeviceRecord record;
    if (info->name != nullptr) record.name = info->name;
    record.host_api = info->hostApi;
    record.max_input_channels = info->maxInputChannels;
    record.max_output_channels = info->maxOutputChannels;
    record.default_sample_rate = info->defaultSampleRate;
    record.default_high_input_latency = info->defaultHighInputLatency;
    return record;
  }
  int host_api_count() override {
    const PaHostApiIndex count = Pa_GetHostApiCount();
    if (count < 0) throw_pa("Pa_GetHostApiCount", count);
    return count;
  }
  std::optional<std::string> host_api_name(int index) override {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(index);
    if (info == nullptr || info->name == nullptr) return std::nullopt;
    return std::string(info->name);
  }
  // With no default device PortAudio returns paNoDevice (-1), which callers receive unchanged.
  int default_input_device() override { return Pa_GetDefaultInputDevice(); }
  int default_output_device() override { return Pa_GetDefaultOutputDevice(); }
  bool offers_loopback_option() override { return false; }
  bool offers_wasapi_loopback_flag() override { return false; }
  std::unique_ptr<PaInputStream> open_input_stream(const PaStreamRequest& request, PaBlockCallback callback) override {
    if (request.loopback_option || request.wasapi_loopback_flag) {
      throw PortAudioError("Pa_OpenStream: this PortAudio build offers no loopback capture");
    }
    auto stream = std::make_unique<PortAudioStream>(std::move(callback), request.channels);
    // If open throws, the unique_ptr destroys the object, whose handle is null, so nothing is
    // closed.
    stream->open(request);
    return stream;
  }

 private:
  std::mutex mutex_;
  bool initialised_ = false;
};

}  // namespace

std::shared_ptr<PortAudioBackend> default_portaudio_backend() {
  // Built on the first call and shared by all callers, so one initialised_ flag serves them all.
  static const std::shared_ptr<PortAudioBackend> backend = std::make_shared<PortAudioLibrary>();
  return backend;
}

}  // namespace brilvane
