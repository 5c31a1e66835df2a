/*
 * Gives out lookup functions that end in an exception, never in an address. Each call takes a
 * number under the shared mutex, wakes asked(), then fails at once or waits for release().
 */
#include "support/held_name_lookup.h"

#include <condition_variable>
#include <mutex>

namespace brilvane::testing {

struct HeldNameLookup::State {
  std::mutex mutex;
  std::condition_variable changed;
  int failing_at_once = 0;
  int asked = 0;
  bool released = false;
};

HeldNameLookup::HeldNameLookup(int failing_at_once) : state_(std::make_shared<State>()) {
  state_->failing_at_once = failing_at_once;
}

NameLookup HeldNameLookup::lookup() const {
  return [state = state_](const std::string& host, int) -> std::vector<ResolvedAddress> {
    std::unique_lock lock(state->mutex);
    // With failing_at_once at 2, calls 1 and 2 throw NameNotFound and call 3 waits.
    const int number = ++state->asked;
    state->changed.notify_all();
    if (number <= state->failing_at_once) throw NameNotFound("resolve " + host + ": no such name");
    // The result is not needed: release and timeout both end in the ConnectionError below.
    state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state->released; });
    throw ConnectionError("resolve " + host + ": no answer from the name server");
  };
}

int HeldNameLookup::times_asked() const {
  std::lock_guard lock(state_->mutex);
  return state_->asked;
}

// Leaves out this object's own share: two live copies make use_count() 3 and the result 2.
long HeldNameLookup::copies() const { return state_.use_count() - 1; }

bool HeldNameLookup::asked(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->asked >= count; });
}

void HeldNameLookup::release() const {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->changed.notify_all();
}

}  // namespace brilvane::testing
