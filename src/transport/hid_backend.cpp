/*
 * Holds the process-wide HID back-end behind one mutex, creating the hidapi one whenever the slot
 * is empty and handing out shared ownership, so replacing the default leaves a back-end still in
 * use alive.
 */
#include "transport/hid_backend.h"

#include <mutex>

#include "transport/hidapi_backend.h"

namespace brilvane {

namespace {

std::mutex default_backend_mutex;
std::shared_ptr<HidBackend> default_backend;

}  // namespace

std::shared_ptr<HidBackend> default_hid_backend() {
  std::lock_guard lock(default_backend_mutex);
  if (!default_backend) default_backend = std::make_shared<HidapiBackend>();
  return default_backend;
}

void set_default_hid_backend(std::shared_ptr<HidBackend> backend) {
  std::lock_guard lock(default_backend_mutex);
  default_backend = std::move(backend);
}

}  // namespace brilvane
