/*
 * Moves raw reports between callers and one HID interface opened through a HidBackend. connect
 * fills device_ by way of open_locked, send and receive use it, and disconnect empties it; a null
 * device_ is the closed state. The mutex is released during the presence scan and the sleeps
 * between reads, so code that takes it again has to look at device_ afresh.
 */
#include "transport/hid_transport.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace brilvane {
namespace {

inline constexpr size_t RECEIVE_BUFFER_BYTES = 1024;

// Refuses ids outside 16 bits instead of narrowing them: a cast would turn 0x10001 into 1 and
// select another device.
std::optional<uint16_t> usb_id(const std::optional<int>& id) {
  if (!id || *id < 0 || *id > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(*id);
}

[[noreturn]] void throw_not_connected() { throw std::runtime_error("hid not connected"); }

}  // namespace

// A null `backend` is replaced by the process default, so passing nullptr equals leaving the
// argument out.
HIDTransport::HIDTransport(std::optional<int> vid, std::optional<int> pid, std::shared_ptr<HidBackend> backend)
    : vid_(vid), pid_(pid), backend_(backend ? std::move(backend) : default_hid_backend()) {}

HIDTransport::~HIDTransport() {
  try {
    disconnect();
  } catch (...) {
    // A destructor must not throw; the handle is released either way.
  }
}

std::vector<HidEnumerationRecord> HIDTransport::enumerate_devices(std::optional<int> vid, std::optional<int> pid) {
  // Being static, this asks the current process default, which may differ from the back-end an
  // existing transport was built with.
  const std::shared_ptr<HidBackend> backend = default_hid_backend();
  if (!backend->available()) return {};
  if (!vid || !pid) return backend->enumerate(0, 0);
  const auto vendor = usb_id(vid);
  const auto product = usb_id(pid);
  if (!vendor || !product) return {};  // no USB interface carries an id beyond 16 bits
  return backend->enumerate(*vendor, *product);
}

// The empty path tells open_locked to open by ids.
bool HIDTransport::connect() { return connect(std::span<const uint8_t>{}); }

bool HIDTransport::connect(std::string_view path) {
  return connect(std::span(reinterpret_cast<const uint8_t*>(path.data()), path.size()));
}

bool HIDTransport::connect(std::span<const uint8_t> path) {
  std::lock_guard lock(mutex_);
  if (!backend_->available()) return false;
  // Returns before the path is looked at, so path_ is not overwritten with that of an interface
  // that was never opened.
  if (device_) return true;
  return open_locked(path);
}

// Runs with mutex_ already held by connect and must not lock it again, since std::mutex is not
// recursive. device_ is set only after the last step that can fail, so every early return leaves
// the transport closed.
bool HIDTransport::open_locked(std::span<const uint8_t> path) {
  std::unique_ptr<HidDeviceHandle> handle;
  if (!path.empty()) {
    path_.assign(path.begin(), path.end());
    handle = backend_->open_path(std::string(path.begin(), path.end()));
  } else {
    const auto vendor = usb_id(vid_);
    const auto product = usb_id(pid_);
    if (!vendor || !product) return false;
    handle = backend_->open_ids(*vendor, *product);
  }
  if (!handle) return false;
  // receive relies on this mode: a blocking read would wait with the mutex held and stall send and
  // disconnect.
  if (handle->set_nonblocking(true) != 0) {
    handle->close();
    return false;
  }
  device_ = std::move(handle);
  return true;
}

int HIDTransport::send(std::span<const uint8_t> data) {
  // `report` views either the caller's bytes or this copy, so the vector has to outlive the write.
  // Filling it before the lock keeps the copying out of the guarded stretch.
  std::vector<uint8_t> with_report_id;
  std::span<const uint8_t> report = data;
  // The empty test comes first so that data[0] is not read from an empty span; empty data goes out
  // as the lone report id.
  if (data.empty() || data[0] != 0x00) {
    with_report_id.reserve(data.size() + 1);
    with_report_id.push_back(0x00);
    with_report_id.insert(with_report_id.end(), data.begin(), data.end());
    report = with_report_id;
  }
  std::lock_guard lock(mutex_);
  if (!device_) throw_not_connected();
  const int written = device_->write(report);
  if (written < 0) throw std::runtime_error("hid write failed: " + device_->error_text());
  return written;
}

std::vector<uint8_t> HIDTransport::receive(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  {
    std::lock_guard lock(mutex_);
    // Checked before the time-out, so a closed transport throws even when `timeout_ms` is 0.
    if (!device_) throw_not_connected();
  }
  if (timeout_ms <= 0) return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<uint8_t> buffer(RECEIVE_BUFFER_BYTES);
  constexpr auto STEP = std::chrono::milliseconds(1);
  while (true) {
    {
      std::lock_guard lock(mutex_);
      // Tested again in each round, because another thread may have disconnected during the sleep.
      if (!device_) throw_not_connected();
      const int count = device_->read(buffer);
      if (count < 0) throw std::runtime_error("hid read failed: " + device_->error_text());
      if (count > 0) {
        buffer.resize(static_cast<size_t>(count));
        return buffer;
      }
    }
    // A sleep with no read after it would only hold the caller (and the lock it holds): a 1 ms
    // poll is a single read.
    if (Clock::now() + STEP > deadline) return {};
    std::this_thread::sleep_for(STEP);
  }
}

bool HIDTransport::is_present() {
  std::vector<uint8_t> path;
  {
    std::lock_guard lock(mutex_);
    if (!backend_->available() || !device_) return false;
    if (path_.empty()) return true;
    // Copied so that the enumeration below runs without the mutex and does not hold up a send.
    path = path_;
  }
  try {
    // Lists every interface, since only the path is compared and the constructor's ids may be
    // absent.
    for (const HidEnumerationRecord& record : backend_->enumerate(0, 0)) {
      if (record.path == path) return true;
    }
    return false;
  } catch (const std::exception&) {
    // The lock was released for the scan, so the answer comes from the state now: a disconnect in
    // the meantime gives false.
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
  }
}

std::vector<uint8_t> HIDTransport::device_path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

// The mutex stays held through the close, so a read or write under way in another thread finishes
// before the handle is released.
void HIDTransport::disconnect() {
  std::lock_guard lock(mutex_);
  // The handle is forgotten before it is closed, so a close that fails is never tried again.
  const std::unique_ptr<HidDeviceHandle> handle = std::move(device_);
  if (handle) handle->close();
}

}  // namespace brilvane
