#pragma once
// Checks for test bodies that run in an application child, where gtest's own assertions do not
// reach the parent: each failed check is written to standard error (shown with the death test's
// output) and the body returns `failures()`, 0 meaning success.
#include <cstdio>
#include <string>

namespace brilvane::test {

class ChildChecks {
 public:
  // True when `ok`; otherwise reports `what` and counts a failure.
  bool operator()(bool ok, const std::string& what) {
    if (!ok) {
      ++failures_;
      std::fprintf(stderr, "check failed: %s\n", what.c_str());
    }
    return ok;
  }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace brilvane::test
