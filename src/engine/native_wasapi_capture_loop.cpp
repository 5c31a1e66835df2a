// The capture thread of NativeWasapiLoopback: open the endpoint in shared mode, poll its packets,
// hand each one to `on_audio` as an AudioBlock, record every failure as "<step> failed: kind: message".
#include <chrono>
#include <stdexcept>

#include "engine/audio_packet_decoder.h"
#include "engine/error_text.h"
#include "engine/native_capture_state.h"

namespace brilvane {

using namespace platform;

namespace {

// A failed platform call that no step handles itself; recorded by its description alone.
struct UnhandledCallFailure : std::runtime_error {
  explicit UnhandledCallFailure(const CallStatus& status) : std::runtime_error(status.description()) {}
};

// Carries one run from opening to release on the capture thread. Every report passes run_ along,
// so Shared drops it once a newer run has begun. The interfaces are members so that clean_up can
// release them however far open got.
class CaptureRun {
 public:
  CaptureRun(const std::shared_ptr<NativeWasapiLoopback::Shared>& shared, uint64_t run) : shared_(*shared), run_(run) {}

  void execute() {
    try {
      // A step that returns false has already recorded its error, so nothing is added here; the
      // handlers below cover only what is thrown.
      if (open() && start_client()) poll();
    } catch (const UnhandledCallFailure& failure) {
      shared_.set_error(run_, failure.what());
    } catch (...) {
      shared_.set_error(run_, current_error_description());
    }
    clean_up();
  }

 private:
  bool fail(const std::string& prefix, const CallStatus& status) {
    shared_.set_error(run_, prefix + status.description());
    return false;
  }

  bool choose_endpoint() {
    if (shared_.endpoint_index) {
      // The index is a position within one particular listing, so the endpoints must be enumerated
      // with the same direction and state mask that the index was taken from.
      entries_ = NativeWasapiLoopback::_enum_devices(*enumerator_, shared_.data_flow, shared_.state_mask);
      for (auto& entry : entries_) {
        // Compared by endpoint_index and not by place in the vector, since _enum_devices skips
        // endpoints it cannot get: entries may hold indices 0 and 2 only.
        if (entry.endpoint_index == *shared_.endpoint_index) {
          device_ = entry.device;
          break;
        }
      }
      if (!device_) {
        shared_.set_error(run_, "Audio endpoint " + std::to_string(*shared_.endpoint_index) + " not found");
        return false;
      }
      return true;
    }
    std::string last_endpoint_error;
    // The roles are tried in this order until one yields an endpoint. A failed role is not an
    // error by itself; only the last failure text is kept, for the case that none succeeds.
    for (const int role : {E_MULTIMEDIA, E_CONSOLE, E_COMMUNICATIONS}) {
      const CallStatus status = enumerator_->get_default_audio_endpoint(shared_.data_flow, role, device_);
      if (status.failed()) {
        last_endpoint_error = status.description();
        device_.reset();
        continue;
      }
      if (device_) return true;
    }
    shared_.set_error(run_, "GetDefaultAudioEndpoint failed: " +
                                (last_endpoint_error.empty() ? std::string("no endpoint") : last_endpoint_error));
    return false;
  }

  bool open() {
    if (CallStatus status = shared_.system->create_enumerator(enumerator_); status.failed() || !enumerator_) {
      // A call that succeeds but hands back no enumerator has no failure text of its own, so one
      // is made up here.
      throw UnhandledCallFailure(status.failed() ? status : CallStatus::failure("AudioSystemError", "no enumerator"));
    }
    if (!choose_endpoint()) return false;
    if (CallStatus status = device_->activate(client_); status.failed() || !client_) {
      return fail("IMMDevice.Activate(IAudioClient) failed: ", status);
    }
    if (CallStatus status = client_->get_mix_format(mix_format_); status.failed()) {
      return fail("IAudioClient.GetMixFormat failed: ", status);
    }
    if (!mix_format_) {
      shared_.set_error(run_, "IAudioClient.GetMixFormat failed: empty format");
      return false;
    }
    const DWORD flags = shared_.loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0;
    // The order of calls is fixed by WASAPI: the mix format is needed to initialize the client,
    // and the capture service can be had only from an initialized client.
    if (CallStatus status = client_->initialize(AUDCLNT_SHAREMODE_SHARED, flags, WASAPI_BUFFER_DURATION, 0, *mix_format_);
        status.failed()) {
      return fail("IAudioClient.Initialize(loopback) failed: ", status);
    }
    if (CallStatus status = client_->get_capture_client(capture_); status.failed() || !capture_) {
      return fail("IAudioClient.GetService(IAudioCaptureClient) failed: ", status);
    }
    return true;
  }

  bool start_client() {
    if (CallStatus status = client_->start(); status.failed()) return fail("IAudioClient.Start failed: ", status);
    // This is what start() waits for. It also tells stop() that the thread is past its opening, so
    // it is not retired as hanging there. Should reading the format below throw, set_error clears
    // the mark again.
    shared_.set_active(run_, true);
    format_ = read_packet_format(*mix_format_);
    return true;
  }

  // Delivers one packet; the packet is released before any failure of its handling goes on.
  void deliver_packet() {
    CapturePacket packet;
    if (CallStatus status = capture_->get_buffer(packet); status.failed()) {
      throw PacketReadFailure("IAudioCaptureClient.GetBuffer failed: " + status.description());
    }
    // The exception is held back because WASAPI wants each buffer released before the next one is
    // fetched, and the packet's data must stay valid until on_audio returns.
    std::exception_ptr failure;
    try {
      shared_.on_audio(decode_packet(format_, packet));
    } catch (...) {
      failure = std::current_exception();
    }
    if (packet.frames > 0) {
      const CallStatus released = capture_->release_buffer(packet.frames);
      // If handling the packet failed as well, that earlier failure is the one reported, and the
      // release failure is dropped.
      if (released.failed() && !failure) throw UnhandledCallFailure(released);
    }
    if (failure) std::rethrow_exception(failure);
  }

  UINT next_packet_size() {
    UINT frames = 0;
    if (CallStatus status = capture_->get_next_packet_size(frames); status.failed()) {
      throw PacketReadFailure("IAudioCaptureClient.GetNextPacketSize failed: " + status.description());
    }
    return frames;
  }

  // A failed packet read ends the run: delivering blocks while reporting a failure would leave the
  // owner unable to tell a working capture from a broken one.
  struct PacketReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  void poll() {
    try {
      while (shared_.is_running(run_)) {
        UINT pending = next_packet_size();
        if (pending == 0) {
          // The pause keeps an idle endpoint from using up a processor core, and is short enough
          // that a stop is noticed within a few milliseconds.
          std::this_thread::sleep_for(std::chrono::duration<double>(NATIVE_IDLE_POLL_S));
          continue;
        }
        // Drains everything queued without sleeping. The running flag is looked at again only when
        // no packet is pending.
        while (pending > 0) {
          deliver_packet();
          pending = next_packet_size();
        }
      }
    } catch (const PacketReadFailure& failure) {
      // Caught here because the text already names the failed call; the general handler in execute
      // would record it through current_error_description. Exceptions from decoding or on_audio
      // pass on to that handler.
      shared_.set_error(run_, failure.what());
    }
  }

  void clean_up() noexcept {
    try {
      // The client is null when open failed before activating it.
      if (client_) client_->stop();  // its failure is ignored
    } catch (...) {
    }
    // Clears only the active mark, so an error recorded earlier stays readable through
    // get_last_error.
    shared_.set_active(run_, false);
    // Released in the reverse order of acquisition, so that no interface outlives the one it came
    // from.
    capture_.reset();
    client_.reset();
    device_.reset();
    entries_.clear();
    enumerator_.reset();
  }

  // A plain reference is enough, since the caller of run_native_capture holds the shared pointer
  // for the whole run.
  NativeWasapiLoopback::Shared& shared_;
  uint64_t run_;
  std::shared_ptr<AudioEndpointEnumerator> enumerator_;
  std::vector<AudioEndpointDeviceEntry> entries_;
  std::shared_ptr<AudioEndpoint> device_;
  std::shared_ptr<AudioClient> client_;
  std::shared_ptr<AudioCaptureClient> capture_;
  std::optional<std::vector<uint8_t>> mix_format_;
  PacketFormat format_;
};

}  // namespace

void run_native_capture(const std::shared_ptr<NativeWasapiLoopback::Shared>& shared, uint64_t run) noexcept {
  try {
    CaptureRun(shared, run).execute();
  } catch (...) {
    // Reached when something escapes execute's own handlers, such as a failure while building an
    // error text. An exception leaving this noexcept function would end the process.
    shared->set_error(run, "unknown: the capture run failed");
  }
}

}  // namespace brilvane
