#pragma once
// Sets a window flag (a "syncing" or "bulk update" flag that handlers test to ignore the signals
// of programmatic changes) for the life of the guard, and puts its earlier value back however the
// scope is left. GUI thread only.

namespace brilvane {

class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = before_; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
  bool before_;
};

}  // namespace brilvane
