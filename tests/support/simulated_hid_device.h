#pragma once
// A simulated HID interface for tests: it sits on a SimulatedHidBus (simulated_hid_bus.h) behind
// the same seam as hidapi, so HIDTransport and everything above it run unchanged against it.
//
// What it does:
//  - records every report the host writes, exactly as written (report id included);
//  - hands the host the input reports queued with push_input(), one per read, in order;
//  - passes each written report (report id 0 stripped, as a real device sees it) to
//    on_host_report(), which subclasses override to answer (see SimulatedAmbientController);
//  - injects faults: failing open, failing switch to non-blocking mode, failing writes, reads or
//    closes with a library error text, and unplugging (set by the bus) after which I/O fails;
//  - checks the host's use of its handles: calls that overlap on one handle (two threads inside
//    the same handle at once) and calls after the handle was closed are counted, never crash.
//    set_io_delay() widens each call so unsynchronised callers really overlap;
//  - with set_link_capacity(), stands behind a link that other traffic shares: the link has room
//    for that many reports a second, and each write waits in its queue, the I/O delay stretched
//    to delay / (1 - load), the load being the rate of the writes of the last LINK_LOAD_WINDOW over
//    that room (at most LINK_MAX_LOAD). The faster the host writes, the longer every write takes.
//
// Thread-safe: the host's threads and the test thread may call everything at any time.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "transport/hid_backend.h"

namespace brilvane {

class SimulatedHidDevice : public std::enable_shared_from_this<SimulatedHidDevice> {
 public:
  explicit SimulatedHidDevice(HidEnumerationRecord record);
  virtual ~SimulatedHidDevice() = default;
  SimulatedHidDevice(const SimulatedHidDevice&) = delete;
  SimulatedHidDevice& operator=(const SimulatedHidDevice&) = delete;

  const HidEnumerationRecord& record() const { return record_; }
  std::string path_text() const { return std::string(record_.path.begin(), record_.path.end()); }

  // Queues one input report for the host to read.
  void push_input(std::vector<uint8_t> report);
  size_t pending_input() const;

  // Every write of the host, as written.
  std::vector<std::vector<uint8_t>> written() const;
  void clear_written();
  // With false, writes (and a subclass's requests) are no longer recorded, for a long run that
  // reads only the device's state: its memory then stays flat however long it runs.
  void set_keep_history(bool keep);
  bool keeps_history() const;
  int read_calls() const;

  // Faults. An empty error text switches write/read failures off again.
  void fail_open(bool fail);
  void fail_set_nonblocking(bool fail);
  void fail_writes(std::string error_text);
  void fail_reads(std::string error_text);
  // The handle's close throws this text (after releasing the handle); empty: closes cleanly.
  void fail_close(std::string error_text);
  void set_io_delay(std::chrono::microseconds delay);
  // Reports a second the link has room for; 0 (the default): no shared link.
  void set_link_capacity(double reports_per_s);
  static constexpr double LINK_MAX_LOAD = 0.95;
  static constexpr std::chrono::milliseconds LINK_LOAD_WINDOW{250};

  // Misuse seen on this device's handles.
  int overlapping_calls() const;
  int calls_after_close() const;
  int open_handles() const;
  int opens() const;  // handles ever opened

  // Set by the bus on attach and detach; I/O of an unplugged device fails like a real one.
  void set_plugged(bool plugged);
  bool plugged() const;

  // Opens a handle unless opening fails; used by the bus.
  std::unique_ptr<HidDeviceHandle> open();

 protected:
  // One report the host wrote, without its report id. Called without the device's lock held, so
  // an override may call push_input() and the other members.
  virtual void on_host_report(std::span<const uint8_t> report);
  // Called at the start of every read of the host, without the device's lock held, so an override
  // may release input that has become due (push_input()).
  virtual void before_host_read() {}

 private:
  class Handle;
  friend class Handle;

  int handle_write(std::span<const uint8_t> report, std::string& error);
  int handle_read(std::span<uint8_t> buffer, std::string& error);
  int handle_set_nonblocking(std::string& error);
  void note_overlap();
  void note_call_after_close();
  void note_closed();
  std::chrono::microseconds io_delay() const;
  // The I/O delay of a write made now, through the shared link when there is one.
  std::chrono::microseconds write_delay();
  std::string close_error() const;

  const HidEnumerationRecord record_;
  mutable std::mutex mutex_;
  std::deque<std::vector<uint8_t>> input_;
  std::vector<std::vector<uint8_t>> written_;
  bool keep_history_ = true;
  int read_calls_ = 0;
  bool fail_open_ = false;
  bool fail_set_nonblocking_ = false;
  std::string write_error_;
  std::string read_error_;
  std::chrono::microseconds io_delay_{0};
  double link_capacity_ = 0.0;
  std::deque<std::chrono::steady_clock::time_point> recent_writes_;  // of the last LINK_LOAD_WINDOW
  int overlapping_calls_ = 0;
  int calls_after_close_ = 0;
  int open_handles_ = 0;
  int opens_ = 0;
  std::string close_error_;
  bool plugged_ = true;
};

}  // namespace brilvane
