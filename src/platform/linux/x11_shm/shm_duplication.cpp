/*
 * Lists the outputs over a short-lived connection and hands out duplicators, sharing one per
 * output index for as long as a caller holds it.
 */
#include "platform/linux/x11_shm/shm_duplication.h"

#include "platform/linux/randr/randr_monitors.h"
#include "platform/linux/x11_shm/shm_duplicator.h"

namespace brilvane {

std::vector<DuplicationOutput> X11ShmDuplicationLayer::outputs() {
  X11Connection x11;
  std::vector<DuplicationOutput> result;
  int idx = 0;
  for (const RandrMonitor& monitor : list_randr_monitors(x11))
    result.push_back(DuplicationOutput{idx++, monitor.rect.width, monitor.rect.height, monitor.primary});
  if (result.empty()) {
    const MonitorRect screen = x11.screen_rect();
    result.push_back(DuplicationOutput{0, screen.width, screen.height, true});
  }
  return result;
}

std::shared_ptr<OutputDuplicator> X11ShmDuplicationLayer::open(int output_idx) {
  std::lock_guard lock(mutex_);
  // The map holds weak references, so it keeps no duplicator alive. The lock also covers
  // construction, so two callers cannot both build one for the same index.
  if (std::shared_ptr<OutputDuplicator> held = live_[output_idx].lock()) return held;
  auto duplicator = std::make_shared<X11ShmDuplicator>(output_idx);
  live_[output_idx] = duplicator;
  return duplicator;
}

}  // namespace brilvane
