/*
 * Simulates one HID device whose open() hands out handles that forward each call back to it. A
 * handle first checks for use after close and for overlap, then the device applies its delay, its
 * injected faults and finally the real effect: recording a write or handing over queued input. One
 * mutex guards the changing state, and it is released during sleeps and subclass hooks. Errors
 * travel as -1 plus a text kept in the handle, except a failing close, which throws.
 */
#include "support/simulated_hid_device.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace brilvane {

// One open handle: forwards to its device and watches for overlapping calls and use after close.
class SimulatedHidDevice::Handle final : public HidDeviceHandle {
 public:
  explicit Handle(std::shared_ptr<SimulatedHidDevice> device) : device_(std::move(device)) {}
  // Goes through release() rather than close(), so a handle dropped without closing is still
  // counted as closed and an injected close error cannot throw from the destructor.
  ~Handle() override { release(); }

  int set_nonblocking(bool) override {
    return guarded([&] { return device_->handle_set_nonblocking(last_error_); });
  }
  int write(std::span<const uint8_t> report) override {
    return guarded([&] { return device_->handle_write(report, last_error_); });
  }
  int read(std::span<uint8_t> buffer) override {
    return guarded([&] { return device_->handle_read(buffer, last_error_); });
  }
  std::string error_text() override { return last_error_; }
  // Like a library that reports an error after releasing the handle, a failing close still closes.
  void close() override {
    // A second close returns quietly: it neither throws the injected error again nor counts as a
    // call after close.
    if (!release()) return;
    if (const std::string error = device_->close_error(); !error.empty()) throw std::runtime_error(error);
  }

 private:
  bool release() {
    // The exchange lets exactly one caller see false, so open_handles_ drops once per handle even
    // when close() is followed by the destructor or races with another close.
    if (closed_.exchange(true)) return false;
    device_->note_closed();
    return true;
  }

  template <typename Call>
  int guarded(Call call) {
    // A call on a closed handle stops here with -1 and never reaches the device's I/O.
    if (closed_) {
      device_->note_call_after_close();
      last_error_ = "handle closed";
      return -1;
    }
    // fetch_add returns the count before this call: the first thread gets 0, a second one entering
    // meanwhile gets 1 and is noted as an overlap. The overlapping call still goes ahead.
    if (in_flight_.fetch_add(1) != 0) device_->note_overlap();
    const int result = call();
    in_flight_.fetch_sub(1);
    return result;
  }

  // Shared ownership keeps the device alive while a handle exists, even after the bus has dropped
  // it.
  std::shared_ptr<SimulatedHidDevice> device_;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> closed_{false};
  std::string last_error_;  // written only inside a call; overlapping calls are flagged above
};

SimulatedHidDevice::SimulatedHidDevice(HidEnumerationRecord record) : record_(std::move(record)) {}

void SimulatedHidDevice::push_input(std::vector<uint8_t> report) {
  std::lock_guard lock(mutex_);
  input_.push_back(std::move(report));
}

size_t SimulatedHidDevice::pending_input() const {
  std::lock_guard lock(mutex_);
  return input_.size();
}

std::vector<std::vector<uint8_t>> SimulatedHidDevice::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void SimulatedHidDevice::set_keep_history(bool keep) {
  std::lock_guard lock(mutex_);
  keep_history_ = keep;
  // Turning history off also discards what was recorded so far.
  if (!keep) written_.clear();
}

bool SimulatedHidDevice::keeps_history() const {
  std::lock_guard lock(mutex_);
  return keep_history_;
}

void SimulatedHidDevice::clear_written() {
  std::lock_guard lock(mutex_);
  written_.clear();
}

int SimulatedHidDevice::read_calls() const {
  std::lock_guard lock(mutex_);
  return read_calls_;
}

void SimulatedHidDevice::fail_open(bool fail) {
  std::lock_guard lock(mutex_);
  fail_open_ = fail;
}

void SimulatedHidDevice::fail_set_nonblocking(bool fail) {
  std::lock_guard lock(mutex_);
  fail_set_nonblocking_ = fail;
}

void SimulatedHidDevice::fail_writes(std::string error_text) {
  std::lock_guard lock(mutex_);
  write_error_ = std::move(error_text);
}

void SimulatedHidDevice::fail_reads(std::string error_text) {
  std::lock_guard lock(mutex_);
  read_error_ = std::move(error_text);
}

void SimulatedHidDevice::fail_close(std::string error_text) {
  std::lock_guard lock(mutex_);
  close_error_ = std::move(error_text);
}

std::string SimulatedHidDevice::close_error() const {
  std::lock_guard lock(mutex_);
  return close_error_;
}

int SimulatedHidDevice::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

void SimulatedHidDevice::set_io_delay(std::chrono::microseconds delay) {
  std::lock_guard lock(mutex_);
  io_delay_ = delay;
}

int SimulatedHidDevice::overlapping_calls() const {
  std::lock_guard lock(mutex_);
  return overlapping_calls_;
}

int SimulatedHidDevice::calls_after_close() const {
  std::lock_guard lock(mutex_);
  return calls_after_close_;
}

int SimulatedHidDevice::open_handles() const {
  std::lock_guard lock(mutex_);
  return open_handles_;
}

void SimulatedHidDevice::set_plugged(bool plugged) {
  std::lock_guard lock(mutex_);
  plugged_ = plugged;
}

bool SimulatedHidDevice::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

std::unique_ptr<HidDeviceHandle> SimulatedHidDevice::open() {
  std::lock_guard lock(mutex_);
  // A refused open leaves both counters untouched, so opens() counts successes only.
  if (fail_open_ || !plugged_) return nullptr;
  ++open_handles_;
  ++opens_;
  // shared_from_this() requires the device to be owned by a shared_ptr already; one built on the
  // stack would throw here.
  return std::make_unique<Handle>(shared_from_this());
}

void SimulatedHidDevice::on_host_report(std::span<const uint8_t>) {}

std::chrono::microseconds SimulatedHidDevice::io_delay() const {
  std::lock_guard lock(mutex_);
  return io_delay_;
}

void SimulatedHidDevice::set_link_capacity(double reports_per_s) {
  std::lock_guard lock(mutex_);
  // A negative capacity becomes 0, which means no shared link.
  link_capacity_ = std::max(0.0, reports_per_s);
}

std::chrono::microseconds SimulatedHidDevice::write_delay() {
  std::lock_guard lock(mutex_);
  if (link_capacity_ <= 0.0) return io_delay_;
  const auto now = std::chrono::steady_clock::now();
  while (!recent_writes_.empty() && now - recent_writes_.front() > LINK_LOAD_WINDOW) recent_writes_.pop_front();
  // This write is added before the load is computed, so it counts towards its own delay. Writes
  // that later fail count as well, since the delay comes before the fault checks.
  recent_writes_.push_back(now);
  const double window_s = std::chrono::duration<double>(LINK_LOAD_WINDOW).count();
  // With a capacity of 80 and 10 writes in the 0.25 s window, the rate is 40 a second and the load
  // 0.5, so a delay of 1000 us becomes 2000 us. The cap of 0.95 keeps the divisor above zero and
  // limits the stretch to about 20 times. An I/O delay of 0 stays 0 at any load.
  const double load =
      std::min(LINK_MAX_LOAD, static_cast<double>(recent_writes_.size()) / window_s / link_capacity_);
  return std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(io_delay_.count()) / (1.0 - load)));
}

int SimulatedHidDevice::handle_set_nonblocking(std::string& error) {
  std::lock_guard lock(mutex_);
  if (!fail_set_nonblocking_) return 0;
  error = "set non-blocking failed";
  return -1;
}

int SimulatedHidDevice::handle_write(std::span<const uint8_t> report, std::string& error) {
  // Sleeps without the lock so other threads can use the device meanwhile; an unplug during the
  // sleep makes this write fail, because plugged_ is checked afterwards.
  std::this_thread::sleep_for(write_delay());
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) {
      error = "device disconnected";
      return -1;
    }
    if (!write_error_.empty()) {
      error = write_error_;
      return -1;
    }
    if (keep_history_) written_.emplace_back(report.begin(), report.end());
  }
  // Report id 0 is not part of what the device receives.
  const auto body = !report.empty() && report[0] == 0x00 ? report.subspan(1) : report;
  // The lock is released by now, as an override that calls push_input() would otherwise deadlock.
  // A report of just {0x00} leaves an empty body and is not passed on.
  if (!body.empty()) on_host_report(body);
  // The size includes the report id: {0x00, 0x10, 0x20} reaches on_host_report() as two bytes but
  // returns 3.
  return static_cast<int>(report.size());
}

int SimulatedHidDevice::handle_read(std::span<uint8_t> buffer, std::string& error) {
  std::this_thread::sleep_for(io_delay());
  // Runs before the queue is examined, so input pushed by the hook can be returned by this same
  // read.
  before_host_read();
  std::lock_guard lock(mutex_);
  // Counts every read that gets this far, including those that fail or find nothing.
  ++read_calls_;
  if (!plugged_) {
    error = "device disconnected";
    return -1;
  }
  if (!read_error_.empty()) {
    error = read_error_;
    return -1;
  }
  // An empty queue gives 0 at once, whatever mode was requested through set_nonblocking(); a read
  // never waits for input.
  if (input_.empty()) return 0;
  const std::vector<uint8_t> report = std::move(input_.front());
  input_.pop_front();
  // A report longer than the buffer is cut: 64 bytes read into 32 return 32, and the rest is lost
  // because the report has already left the queue.
  const size_t count = std::min(report.size(), buffer.size());
  std::copy_n(report.begin(), count, buffer.begin());
  return static_cast<int>(count);
}

void SimulatedHidDevice::note_overlap() {
  std::lock_guard lock(mutex_);
  ++overlapping_calls_;
}

void SimulatedHidDevice::note_call_after_close() {
  std::lock_guard lock(mutex_);
  ++calls_after_close_;
}

void SimulatedHidDevice::note_closed() {
  std::lock_guard lock(mutex_);
  --open_handles_;
}

}  // namespace brilvane
