#include "app/controller/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace brilvane {
namespace {

// steady_clock reads CLOCK_MONOTONIC, so its time points are that clock's readings.
static_assert(std::chrono::steady_clock::is_steady);

class SteadyClock final : public Clock {
 public:
  double now() const override {
    return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - origin()).count();
  }
  void sleep_for(double seconds) override {
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void sleep_until(double deadline) override {
    if (!std::isfinite(deadline)) return;
    const auto since_origin = std::chrono::duration<double>(deadline - 1.0);
    const auto target = origin() + std::chrono::duration_cast<std::chrono::nanoseconds>(since_origin);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(target.time_since_epoch()).count();
    if (ns <= 0) return;
    const timespec wake{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // A signal handler cuts the sleep short; the same absolute deadline is slept for again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
  }

 private:
  static std::chrono::steady_clock::time_point origin() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
  }
};

}  // namespace

std::shared_ptr<Clock> make_steady_clock() { return std::make_shared<SteadyClock>(); }

}  // namespace brilvane
