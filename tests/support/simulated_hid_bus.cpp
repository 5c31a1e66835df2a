/*
 * Keeps a list of attached devices and answers scans and opens from a copy of it, so no device is
 * called while the bus's lock is held. A scan yields matching records; an open returns a handle
 * made by the device itself, or null. Switches for failure and availability, the scan counter and
 * the listener share the one mutex.
 */
#include "support/simulated_hid_bus.h"

#include <algorithm>
#include <stdexcept>

namespace brilvane {
namespace {

bool id_matches(uint16_t wanted, int actual) { return wanted == 0 || wanted == actual; }

}  // namespace

void SimulatedHidBus::attach(std::shared_ptr<SimulatedHidDevice> device) {
  // The device takes its own lock here, before the bus takes its lock, so the two are not nested.
  device->set_plugged(true);
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
}

void SimulatedHidBus::detach(const std::shared_ptr<SimulatedHidDevice>& device) {
  device->set_plugged(false);
  std::lock_guard lock(mutex_);
  // Removes every entry for this device, so one attached twice is gone after a single detach.
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

void SimulatedHidBus::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void SimulatedHidBus::fail_enumeration(bool fail) {
  std::lock_guard lock(mutex_);
  fail_enumeration_ = fail;
}

void SimulatedHidBus::set_enumerate_listener(EnumerateListener listener) {
  std::lock_guard lock(mutex_);
  // Held by shared pointer so that a scan can copy it under the lock and call it afterwards, even
  // if another thread replaces it meanwhile.
  enumerate_listener_ = listener ? std::make_shared<const EnumerateListener>(std::move(listener)) : nullptr;
}

int SimulatedHidBus::enumerate_calls() const {
  std::lock_guard lock(mutex_);
  return enumerate_calls_;
}

bool SimulatedHidBus::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

std::vector<std::shared_ptr<SimulatedHidDevice>> SimulatedHidBus::attached() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::vector<HidEnumerationRecord> SimulatedHidBus::enumerate(uint16_t vendor_id, uint16_t product_id) {
  std::shared_ptr<const EnumerateListener> listener;
  {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed scans count too; they throw before reaching the
    // listener.
    ++enumerate_calls_;
    if (fail_enumeration_) throw std::runtime_error("simulated enumeration failure");
    listener = enumerate_listener_;
  }
  std::vector<HidEnumerationRecord> records;
  // attached() locks the same non-recursive mutex, so the block above has to end first.
  for (const auto& device : attached()) {
    const HidEnumerationRecord& record = device->record();
    if (id_matches(vendor_id, record.vendor_id) && id_matches(product_id, record.product_id)) {
      records.push_back(record);
    }
  }
  // The records are already gathered, so a device the listener attaches or detaches shows up only
  // in a later scan.
  if (listener) (*listener)(vendor_id, product_id);
  return records;
}

std::unique_ptr<HidDeviceHandle> SimulatedHidBus::open_path(const std::string& path) {
  for (const auto& device : attached()) {
    if (!device->record().path.empty() && device->path_text() == path) return device->open();
  }
  return nullptr;
}

std::unique_ptr<HidDeviceHandle> SimulatedHidBus::open_ids(uint16_t vendor_id, uint16_t product_id) {
  for (const auto& device : attached()) {
    const HidEnumerationRecord& record = device->record();
    // Ids must match exactly here: 0 is no wildcard as it is in enumerate(). The first match
    // decides, even when its open() returns null.
    if (record.vendor_id == vendor_id && record.product_id == product_id) return device->open();
  }
  return nullptr;
}

ScopedDefaultHidBackend::ScopedDefaultHidBackend(std::shared_ptr<HidBackend> backend) {
  set_default_hid_backend(std::move(backend));
}

ScopedDefaultHidBackend::~ScopedDefaultHidBackend() { set_default_hid_backend(nullptr); }

}  // namespace brilvane
