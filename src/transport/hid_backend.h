#pragma once
// The seam between HIDTransport and the HID library. Production uses hidapi (hidapi_backend.h);
// tests put a simulated bus with simulated controllers in its place (tests/support/). The
// operations mirror hidapi's C calls, including their -1 failure results, so the transport's
// handling of library failures is the same code in production and under test.
//
// Process default: default_hid_backend() is what new transports and the static enumeration use.
// Tests may replace it with set_default_hid_backend(); pass nullptr to restore hidapi.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brilvane {

// One row of the HID interface enumeration, named after hidapi's device information. `path` is the
// platform path as raw bytes (the key for opening the interface and for the presence check);
// an empty path means the library gave none. Strings are UTF-8.
struct HidEnumerationRecord {
  std::vector<uint8_t> path;
  int vendor_id = 0;
  int product_id = 0;
  int usage_page = 0;
  std::string product_string;
  std::string manufacturer_string;
  friend bool operator==(const HidEnumerationRecord&, const HidEnumerationRecord&) = default;
};

// One open HID interface. The owner closes it with close() or by destroying it. Not thread-safe:
// the owner serialises every call (HIDTransport does so with its own mutex).
class HidDeviceHandle {
 public:
  virtual ~HidDeviceHandle() = default;
  // 0 on success, -1 on failure.
  virtual int set_nonblocking(bool nonblocking) = 0;
  // Writes one report (report id first). The count written, or -1 on failure.
  virtual int write(std::span<const uint8_t> report) = 0;
  // Reads one waiting report into `buffer`. The count read (0 when nothing waits, in non-blocking
  // mode), or -1 on failure.
  virtual int read(std::span<uint8_t> buffer) = 0;
  // The library's text for the last failure on this handle.
  virtual std::string error_text() = 0;
  // Releases the interface; further calls are a caller error.
  virtual void close() = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // False when the library could not be loaded or initialised.
  virtual bool available() const = 0;
  // Interfaces of the given ids in the library's order; 0 matches any id, (0, 0) lists every HID
  // interface. Throws std::runtime_error when the enumeration itself fails.
  virtual std::vector<HidEnumerationRecord> enumerate(uint16_t vendor_id, uint16_t product_id) = 0;
  // Opens by path, or the first interface of the ids; nullptr on failure.
  virtual std::unique_ptr<HidDeviceHandle> open_path(const std::string& path) = 0;
  virtual std::unique_ptr<HidDeviceHandle> open_ids(uint16_t vendor_id, uint16_t product_id) = 0;
};

// The process default back-end: hidapi unless a test replaced it. Safe to call from any thread.
std::shared_ptr<HidBackend> default_hid_backend();
void set_default_hid_backend(std::shared_ptr<HidBackend> backend);

}  // namespace brilvane
