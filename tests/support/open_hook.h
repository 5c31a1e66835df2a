#pragma once
// A file is what its name holds at the moment it is opened: a name that a folder's owner swaps in
// between a check and the open is what the open gets. This test seam stands in for the C library's
// openat in the test programs: while an OpenHook lives, each call first runs the hook with the path
// it is about to open (its folder's path joined with the name) and its flags, then opens as the C
// library (or a sanitizer in front of it) would. Without a hook the call is passed on as it came.
// One hook at a time; the hook runs on the calling thread, and an open the hook makes itself is
// passed on without it.
#include <filesystem>
#include <functional>

namespace brilvane::test {

class OpenHook {
 public:
  using Hook = std::function<void(const std::filesystem::path& opened, int flags)>;
  explicit OpenHook(Hook hook);
  ~OpenHook();
  OpenHook(const OpenHook&) = delete;
  OpenHook& operator=(const OpenHook&) = delete;
};

}  // namespace brilvane::test
