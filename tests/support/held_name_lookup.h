#pragma once
// A name server that does not answer, as a NameLookup: every lookup waits until the test lets the
// name server go (at most a minute), then fails. The first `failing_at_once` lookups fail at once
// instead, as a name server's quick "no such name" does (NameNotFound), so a test can pick which
// lookup hangs.
//
// The lookups own their share of the state: one still running after the test has gone is safe.
#include <chrono>
#include <memory>

#include "transport/tcp_connection.h"

namespace brilvane::testing {

class HeldNameLookup {
 public:
  explicit HeldNameLookup(int failing_at_once = 0);

  NameLookup lookup() const;
  // How many lookups have begun.
  int times_asked() const;
  // How many copies of lookup() exist now: those the test holds, and each one a lookup under way
  // or about to begin keeps.
  long copies() const;
  // Waits at most `limit` until `count` lookups have begun; true once they have.
  bool asked(int count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Every lookup waiting now or begun later fails at once.
  void release() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Lets the name server go when it goes: declared after the controller, it releases the lookups
// before the controller's threads are waited for, should an assertion end the test early.
struct ReleasedAtEnd {
  const HeldNameLookup& lookup;
  ~ReleasedAtEnd() { lookup.release(); }
};

}  // namespace brilvane::testing
