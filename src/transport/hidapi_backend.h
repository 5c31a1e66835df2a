#pragma once
// The production HID back-end over hidapi (hidraw on Linux). The library is linked; hid_init runs
// once per process on first use, and a failed initialisation makes the back-end unavailable.
// Thread-safe: the enumeration and open calls are serialised (hidapi keeps the failure text of
// the last one in a process-wide slot), and each handle is used by one owner at a time.
#include <optional>
#include <string>

#include "transport/hid_backend.h"

namespace brilvane {

// What hidapi's enumeration came to when it returned no interface, told by the library's error text
// (hid_error(NULL)): none for an empty list ("No HID devices ... found in the system.", or no error
// recorded), otherwise the failure text to report (for example "Couldn't create udev context").
std::optional<std::string> hidapi_enumeration_failure(const std::string& error_text);

class HidapiBackend final : public HidBackend {
 public:
  bool available() const override;
  // Throws std::runtime_error "hid enumeration failed: <library text>" when hidapi reports a
  // failure rather than an empty list.
  std::vector<HidEnumerationRecord> enumerate(uint16_t vendor_id, uint16_t product_id) override;
  std::unique_ptr<HidDeviceHandle> open_path(const std::string& path) override;
  std::unique_ptr<HidDeviceHandle> open_ids(uint16_t vendor_id, uint16_t product_id) override;
};

}  // namespace brilvane
