/*
 * Shares one trace receiver among overlapping collections by swapping immutable lists of
 * collectors. Borrowing and giving back copy the list, change the copy and publish it under the
 * tap's mutex, while the fan-out only loads the current list. Each collector has its own mutex for
 * its lines and its open flag.
 */
#include "diag/probes/trace_tap.h"

#include <algorithm>
#include <utility>

namespace brilvane {

void TraceTap::Collector::offer(const std::string& line) {
  std::lock_guard lock(mutex);
  if (open && lines.size() < cap) lines.push_back(line);
}

std::vector<std::string> TraceTap::Collector::close() {
  std::lock_guard lock(mutex);
  open = false;
  return std::move(lines);
}

TraceTap::TraceTap(TraceReceiver& receiver)
    : receiver_(receiver),
      running_(std::make_shared<SnapshotCell<const CollectorList>>(std::make_shared<const CollectorList>())) {}

TraceTap::Borrow TraceTap::borrow(int64_t max_lines) {
  auto collector = std::make_shared<Collector>(static_cast<size_t>(std::max<int64_t>(0, max_lines)));
  std::lock_guard lock(mutex_);
  const std::shared_ptr<const CollectorList> current = running_->load();
  // An empty list means no fan-out is installed, so what the receiver holds now is the one to
  // save; saving it while a collection runs would keep the fan-out itself.
  if (current->empty()) {
    saved_ = receiver_.get();
    // Captures the shared cell and not the tap, so a late call does not touch the tap.
    receiver_ = [running = running_](const std::string& line) {
      // Held for the whole loop: a collection that ends meanwhile swaps in a new list.
      const std::shared_ptr<const CollectorList> collectors = running->load();
      for (const auto& each : *collectors) each->offer(line);
    };
  }
  auto next = std::make_shared<CollectorList>(*current);
  next->push_back(collector);
  running_->store(std::move(next));
  return Borrow(*this, std::move(collector));
}

std::vector<std::string> TraceTap::give_back(const std::shared_ptr<Collector>& collector) {
  {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<CollectorList>(*running_->load());
    next->erase(std::remove(next->begin(), next->end(), collector), next->end());
    const bool last = next->empty();
    running_->store(std::move(next));
    if (last) {
      if (saved_) {
        receiver_ = *saved_;
      } else {
        receiver_ = nullptr;
      }
      saved_.reset();
    }
  }
  // Closed after it has left the list, and outside the tap's mutex; a fan-out still looping over
  // the old list can add lines until then.
  return collector->close();
}

TraceTap::Borrow::Borrow(TraceTap& tap, std::shared_ptr<Collector> collector)
    : tap_(&tap), collector_(std::move(collector)) {}

TraceTap::Borrow::Borrow(Borrow&& other) noexcept : tap_(other.tap_), collector_(std::move(other.collector_)) {}

TraceTap::Borrow::~Borrow() { finish(); }

std::vector<std::string> TraceTap::Borrow::finish() {
  if (!collector_) return {};
  // Emptied before giving back, so the destructor after finish(), or that of a moved-from Borrow,
  // does nothing. A second give_back could find the list empty and saved_ already reset, and would
  // clear the restored receiver.
  const std::shared_ptr<Collector> collector = std::move(collector_);
  collector_.reset();
  return tap_->give_back(collector);
}

}  // namespace brilvane
