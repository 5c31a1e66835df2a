#include "app/controller/clock.h"

#include <chrono>
#include <thread>

namespace brilvane {
namespace {

class SteadyClock final : public Clock {
 public:
  double now() const override {
    return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - origin()).count();
  }
  void sleep_for(double seconds) override {
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void yield() override { std::this_thread::yield(); }

 private:
  static std::chrono::steady_clock::time_point origin() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
  }
};

}  // namespace

std::shared_ptr<Clock> make_steady_clock() { return std::make_shared<SteadyClock>(); }

}  // namespace brilvane
