#include "app/controller/openrgb_stop_latch.h"

#include <chrono>

namespace brilvane {

double OpenRGBStopLatch::steady_now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool OpenRGBStopLatch::cuts(uint64_t began_in) const {
  if (closed_.load()) return true;
  // The stop that cuts this work: the one under way when it began, or else the next one.
  const uint64_t stop = began_in | 1u;
  const uint64_t seen = generation_.load();
  if (seen != stop) return seen > stop;
  const double cut_at = cut_at_s_.load();
  // That stop ended while its moment was read: it cut.
  if (generation_.load() != seen) return true;
  return steady_now_s() >= cut_at;
}

bool OpenRGBStopLatch::cutting() const {
  if (closed_.load()) return true;
  const uint64_t seen = generation_.load();
  if (seen % 2 == 0) return false;
  const double cut_at = cut_at_s_.load();
  return generation_.load() == seen && steady_now_s() >= cut_at;
}

void OpenRGBStopLatch::begin_stop() {
  cut_at_s_ = std::numeric_limits<double>::infinity();
  ++generation_;
}

void OpenRGBStopLatch::cut_from(double steady_s) {
  if (steady_s < cut_at_s_.load()) cut_at_s_ = steady_s;
}

void OpenRGBStopLatch::end_stop() {
  cut_from(steady_now_s());
  ++generation_;
}

}  // namespace brilvane
