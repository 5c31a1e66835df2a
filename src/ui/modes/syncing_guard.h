#pragma once
// Raises one of the window's "syncing" flags for a scope and lowers it on every way out, also
// when the scope ends with an exception. The handlers that the flag guards return at once while
// it is raised, so a page that is being loaded from a stored choice never takes the load for a
// user's change. GUI thread only; not nestable (the guarded handlers never load a page again).
namespace brilvane {

class SyncingGuard {
 public:
  explicit SyncingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~SyncingGuard() { flag_ = false; }
  SyncingGuard(const SyncingGuard&) = delete;
  SyncingGuard& operator=(const SyncingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace brilvane
