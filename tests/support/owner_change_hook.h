#pragma once
// The moment a process gives a file away is the moment a link swapped in does harm: a change of
// owner by name follows the link to whatever it leads to. This test seam stands in for the C
// library's chown and fchown in the test programs: while an OwnerChangeHook lives, each call first
// runs the hook with the path it is about to change (for fchown, the path its descriptor was opened
// by), then makes the change as the C library would. Without a hook both calls are the C
// library's own. One hook at a time; the hook runs on the calling thread.
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace brilvane::test {

class OwnerChangeHook {
 public:
  using Hook = std::function<void(const std::filesystem::path& changed)>;
  explicit OwnerChangeHook(Hook hook);
  ~OwnerChangeHook();
  OwnerChangeHook(const OwnerChangeHook&) = delete;
  OwnerChangeHook& operator=(const OwnerChangeHook&) = delete;
};

}  // namespace brilvane::test
