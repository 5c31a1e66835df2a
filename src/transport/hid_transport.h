#pragma once
// HIDTransport: the only door to USB HID hardware. One object wraps one open interface and moves
// raw reports in and out of it: it puts the report id 0x00 in front of outgoing data, polls for
// input with a time-out, opens and closes the interface, lists interfaces and tells whether its
// own interface is still plugged in. It knows nothing of the report format (transport/protocol.h).
//
// States: closed (after construction, disconnect() or a failed connect()) and open (after a
// successful connect()); a closed transport can be opened again.
//
// Threads: every operation may be called from any thread. send, receive, connect and disconnect
// are serialised by an internal mutex, so a route's transport may be shared (output worker,
// command channel, button monitor) and closed by one of them: a call after disconnect() fails with
// "hid not connected" instead of touching a released handle. receive() holds the mutex only for
// each single read, never across its wait, so a send is never held up by a polling receive.
// Owned by shared_ptr among its users; the destructor closes the interface (errors swallowed).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "transport/hid_backend.h"

namespace brilvane {

class HIDTransport {
 public:
  // `vid`/`pid` are used by connect() only when no path is given. `backend` defaults to the
  // process default (hidapi, or what a test installed).
  explicit HIDTransport(std::optional<int> vid = std::nullopt, std::optional<int> pid = std::nullopt,
                        std::shared_ptr<HidBackend> backend = default_hid_backend());
  ~HIDTransport();
  HIDTransport(const HIDTransport&) = delete;
  HIDTransport& operator=(const HIDTransport&) = delete;

  // Interfaces of the ids in the library's order; with either id absent, every HID interface.
  // Empty when the library is unavailable; an enumeration failure passes through as an exception.
  static std::vector<HidEnumerationRecord> enumerate_devices(std::optional<int> vid = std::nullopt,
                                                             std::optional<int> pid = std::nullopt);

  // Opens the interface: by `path` when one is given and non-empty (recording it for
  // device_path() and is_present()), otherwise by the ids, then switches to non-blocking mode.
  // True when the transport is open afterwards; an already open transport stays on its interface
  // and gives true. Every failure gives false and leaves the transport closed; never throws.
  bool connect();
  bool connect(std::span<const uint8_t> path);
  bool connect(std::string_view path);

  // Writes one report: `data` unchanged when it starts with 0x00, otherwise 0x00 followed by
  // `data` (so a 64-byte controller report goes out as 65 bytes). Returns the library's write count.
  // Throws std::runtime_error "hid not connected" when closed, and "hid write failed: <library
  // text>" when the library reports a failure.
  int send(std::span<const uint8_t> data);

  // One input report as delivered (at most 1024 bytes), or empty when none arrives within
  // `timeout_ms` (polled about every millisecond; 0 or less returns empty without reading).
  // Throws std::runtime_error "hid not connected" when closed (also when closed meanwhile by
  // another thread), and "hid read failed: <library text>" on a library failure.
  std::vector<uint8_t> receive(int timeout_ms = 100);

  // True while the interface is still plugged in: always true for an interface opened by ids,
  // otherwise whether an enumerated interface has the recorded path. A failing enumeration never
  // declares the device missing (true while open). False when closed or without the library.
  bool is_present();

  // The path recorded by the last connect() with a path; empty before any.
  std::vector<uint8_t> device_path() const;

  // Closes the interface; nothing when closed. The transport is closed afterwards even when the
  // library's close fails (its error is passed on).
  void disconnect();

  std::optional<int> vid() const { return vid_; }
  std::optional<int> pid() const { return pid_; }

 private:
  bool open_locked(std::span<const uint8_t> path);

  const std::optional<int> vid_;
  const std::optional<int> pid_;
  const std::shared_ptr<HidBackend> backend_;
  mutable std::mutex mutex_;  // guards device_ and path_
  std::unique_ptr<HidDeviceHandle> device_;
  std::vector<uint8_t> path_;
};

}  // namespace brilvane
