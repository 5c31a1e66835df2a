#pragma once
// A simulated HID bus: the HidBackend that tests put in hidapi's place. Devices are plugged in
// with attach() and pulled with detach() at any time (between scans or while a transport holds
// them open: their handles then fail like a real unplugged device's). The library can be made
// unavailable and the enumeration made to fail.
//
// Typical use:
//   auto bus = std::make_shared<SimulatedHidBus>();
//   auto controller = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
//   bus->attach(controller);
//   ScopedDefaultHidBackend installed(bus);      // code that builds its own HIDTransport finds it
//   HIDTransport transport;                      // or HIDTransport(std::nullopt, std::nullopt, bus)
//   transport.connect(controller->path_text());
//
// Thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "support/simulated_hid_device.h"
#include "transport/hid_backend.h"

namespace brilvane {

class SimulatedHidBus final : public HidBackend {
 public:
  void attach(std::shared_ptr<SimulatedHidDevice> device);
  void detach(const std::shared_ptr<SimulatedHidDevice>& device);

  void set_available(bool available);
  void fail_enumeration(bool fail);
  int enumerate_calls() const;
  // Called after each enumeration with the ids it asked for, on the enumerating thread, outside
  // the bus's lock; none (an empty function) stops the calls.
  using EnumerateListener = std::function<void(uint16_t vendor_id, uint16_t product_id)>;
  void set_enumerate_listener(EnumerateListener listener);

  bool available() const override;
  // Attached devices in attach order, filtered like hidapi (an id of 0 matches any).
  std::vector<HidEnumerationRecord> enumerate(uint16_t vendor_id, uint16_t product_id) override;
  std::unique_ptr<HidDeviceHandle> open_path(const std::string& path) override;
  std::unique_ptr<HidDeviceHandle> open_ids(uint16_t vendor_id, uint16_t product_id) override;

 private:
  std::vector<std::shared_ptr<SimulatedHidDevice>> attached() const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimulatedHidDevice>> devices_;
  bool available_ = true;
  bool fail_enumeration_ = false;
  int enumerate_calls_ = 0;
  std::shared_ptr<const EnumerateListener> enumerate_listener_;
};

// Installs a back-end as the process default for its lifetime, then restores hidapi.
class ScopedDefaultHidBackend {
 public:
  explicit ScopedDefaultHidBackend(std::shared_ptr<HidBackend> backend);
  ~ScopedDefaultHidBackend();
  ScopedDefaultHidBackend(const ScopedDefaultHidBackend&) = delete;
  ScopedDefaultHidBackend& operator=(const ScopedDefaultHidBackend&) = delete;
};

}  // namespace brilvane
