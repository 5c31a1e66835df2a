/*
 * Adapts hidapi's C functions to the HidBackend and HidDeviceHandle interfaces. The back-end's
 * methods first pass library_ready, which initialises the library once; enumeration and opening
 * then take a process-wide lock, while calls on an open handle take none and leave the ordering to
 * its owner. Enumerated rows are copied into records and an opened device is owned by a
 * HidapiHandle, so callers have no hidapi memory to free.
 */
#include "transport/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace brilvane {
namespace {

// hidapi's wide strings hold UTF-32 code points on Linux.
std::string utf8_of(const wchar_t* wide) {
  std::string out;
  // Null gives empty text, so callers can pass on strings that hidapi left unset without testing
  // them.
  if (wide == nullptr) return out;
  for (; *wide != L'\0'; ++wide) {
    auto code = static_cast<uint32_t>(*wide);
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form and become U+FFFD. A negative
    // wchar_t turns into a huge number in the unsigned cast and is caught here too.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC gives 0xE2 0x82 0xAC.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// hidapi keeps the text of the last enumeration or open failure in one process-wide slot; the
// call and the reading of its text happen under this lock so no other call overwrites it between.
std::mutex& library_calls() {
  static std::mutex calls;
  return calls;
}

bool library_ready() {
  static std::once_flag once;
  static bool ready = false;
  // Threads arriving during the first call wait until `ready` is written. A failed hid_init also
  // counts as done, so it is not tried again in this process.
  std::call_once(once, [] { ready = hid_init() == 0; });
  return ready;
}

// Sole owner of one hid_device; copying is deleted because two copies would each close the same
// device.
class HidapiHandle final : public HidDeviceHandle {
 public:
  explicit HidapiHandle(hid_device* device) : device_(device) {}
  ~HidapiHandle() override { close(); }
  HidapiHandle(const HidapiHandle&) = delete;
  HidapiHandle& operator=(const HidapiHandle&) = delete;

  int set_nonblocking(bool nonblocking) override { return hid_set_nonblocking(device_, nonblocking ? 1 : 0); }
  int write(std::span<const uint8_t> report) override { return hid_write(device_, report.data(), report.size()); }
  int read(std::span<uint8_t> buffer) override { return hid_read(device_, buffer.data(), buffer.size()); }
  std::string error_text() override { return utf8_of(hid_error(device_)); }
  void close() override {
    if (device_ != nullptr) hid_close(device_);
    // Clearing the pointer makes a second close do nothing, which the destructor needs after an
    // explicit close().
    device_ = nullptr;
  }

 private:
  hid_device* device_;
};

std::unique_ptr<HidDeviceHandle> wrap(hid_device* device) {
  // Keeps a failed open visible as nullptr; wrapped, it would look like an open interface to the
  // transport.
  if (device == nullptr) return nullptr;
  return std::make_unique<HidapiHandle>(device);
}

}  // namespace

std::optional<std::string> hidapi_enumeration_failure(const std::string& error_text) {
  // The texts hidapi gives an enumeration that simply found nothing (and "Success" when it
  // recorded no error at all).
  static constexpr std::string_view NOTHING_FOUND[] = {
      "No HID devices found in the system.",
      "No HID devices with requested VID/PID found in the system.",
      "Success",
  };
  if (error_text.empty()) return std::nullopt;
  // The match is exact: any text not in the table, even a slight variant of an entry, is reported
  // as a failure.
  for (std::string_view text : NOTHING_FOUND) {
    if (error_text == text) return std::nullopt;
  }
  return error_text;
}

bool HidapiBackend::available() const { return library_ready(); }

std::vector<HidEnumerationRecord> HidapiBackend::enumerate(uint16_t vendor_id, uint16_t product_id) {
  std::vector<HidEnumerationRecord> records;
  // An unavailable library yields an empty list here, not an exception; available() tells the two
  // cases apart.
  if (!library_ready()) return records;
  hid_device_info* list = nullptr;
  {
    std::lock_guard lock(library_calls());
    list = hid_enumerate(vendor_id, product_id);
    // A failed enumeration also returns no list; only the error text tells it from "none found".
    if (list == nullptr) {
      if (auto failure = hidapi_enumeration_failure(utf8_of(hid_error(nullptr)))) {
        throw std::runtime_error("hid enumeration failed: " + *failure);
      }
      return records;
    }
  }
  // The list belongs to this call until it is freed, so the walk needs no lock. Everything kept
  // must be copied, as the strings go with the list.
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    HidEnumerationRecord record;
    if (info->path != nullptr) {
      const std::string_view path(info->path);
      // Stored without the terminating zero; open_path gets that back from c_str().
      record.path.assign(path.begin(), path.end());
    }
    record.vendor_id = info->vendor_id;
    record.product_id = info->product_id;
    record.usage_page = info->usage_page;
    record.product_string = utf8_of(info->product_string);
    record.manufacturer_string = utf8_of(info->manufacturer_string);
    records.push_back(std::move(record));
  }
  hid_free_enumeration(list);
  return records;
}

std::unique_ptr<HidDeviceHandle> HidapiBackend::open_path(const std::string& path) {
  if (!library_ready()) return nullptr;
  std::lock_guard lock(library_calls());
  return wrap(hid_open_path(path.c_str()));
}

std::unique_ptr<HidDeviceHandle> HidapiBackend::open_ids(uint16_t vendor_id, uint16_t product_id) {
  if (!library_ready()) return nullptr;
  std::lock_guard lock(library_calls());
  // The null serial number lets hidapi take the first device with these ids.
  return wrap(hid_open(vendor_id, product_id, nullptr));
}

}  // namespace brilvane
