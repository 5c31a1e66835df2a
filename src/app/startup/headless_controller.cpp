#include "app/startup/headless_controller.h"

#include "app/controller/app_controller.h"

namespace brilvane {
namespace {

class AppHeadlessController final : public HeadlessController {
 public:
  std::vector<Device> discover_devices() override {
    std::vector<Device> devices;
    for (const DevicePtr& device : controller_.discover_devices()) {
      if (device) devices.push_back(*device);
    }
    return devices;
  }
  void start() override { controller_.start(); }
  void stop(bool disconnect) override { controller_.stop(disconnect); }

 private:
  AppController controller_;
};

}  // namespace

std::unique_ptr<HeadlessController> make_headless_controller() {
  return std::make_unique<AppHeadlessController>();
}

}  // namespace brilvane
