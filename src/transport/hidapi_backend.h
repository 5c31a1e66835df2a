#pragma once
// The production HID back-end over hidapi (hidraw on Linux). The library is linked; hid_init runs
// once per process on first use, and a failed initialisation makes the back-end unavailable.
// Thread-safe: hidapi's enumeration and open calls are safe once it is initialised, and each
// handle is used by one owner at a time.
#include "transport/hid_backend.h"

namespace brilvane {

class HidapiBackend final : public HidBackend {
 public:
  bool available() const override;
  std::vector<HidEnumerationRecord> enumerate(uint16_t vendor_id, uint16_t product_id) override;
  std::unique_ptr<HidDeviceHandle> open_path(const std::string& path) override;
  std::unique_ptr<HidDeviceHandle> open_ids(uint16_t vendor_id, uint16_t product_id) override;
};

}  // namespace brilvane
