/*
 * Answers driver questions with fixed results through one shared object, built on the first
 * `native_driver_services` call; the name and time limit passed in are ignored.
 */
#include "platform/driver_services.h"

namespace brilvane {
namespace {

class LinuxDriverServices final : public DriverServices {
 public:
  bool driver_file_exists(std::string_view) override { return false; }
  std::optional<ServiceQueryOutput> query_service(std::string_view,
                                                  std::chrono::milliseconds) override {
    return std::nullopt;
  }
};

}  // namespace

DriverServices& native_driver_services() {
  static LinuxDriverServices services;
  return services;
}

}  // namespace brilvane
