#include "app/startup/headless_controller.h"

#include "app/controller/app_controller.h"

namespace brilvane {
namespace {

class AppHeadlessController final : public HeadlessController {
 public:
  explicit AppHeadlessController(const std::atomic<bool>& interrupt)
      : owned_(std::make_unique<AppController>(AppControllerDeps{.interrupted = [&interrupt] { return interrupt.load(); }})),
        controller_(*owned_) {}
  explicit AppHeadlessController(AppController& lent) : controller_(lent) {}

  std::vector<Device> discover_devices() override {
    std::vector<Device> devices;
    for (const DevicePtr& device : controller_.discover_devices()) {
      if (device) devices.push_back(*device);
    }
    return devices;
  }
  // The devices were found just before: a second discovery would only double the wait for a
  // server that does not answer.
  void start() override { controller_.start(/*discover_when_idle=*/false); }
  void stop(bool disconnect) override { controller_.stop(disconnect); }

 private:
  std::unique_ptr<AppController> owned_;  // none when lent
  AppController& controller_;
};

}  // namespace

std::unique_ptr<HeadlessController> make_headless_controller(const std::atomic<bool>& interrupt) {
  return std::make_unique<AppHeadlessController>(interrupt);
}

std::unique_ptr<HeadlessController> headless_controller_for(AppController& controller) {
  return std::make_unique<AppHeadlessController>(controller);
}

}  // namespace brilvane
