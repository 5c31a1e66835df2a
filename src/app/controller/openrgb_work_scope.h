#pragma once
// The OpenRGB work one thread is doing (a send, a search, a scan's discovery, a look while the
// output is off): while the scope lives, the OpenRGB transport's waits on this thread ask its test
// whether the work is cut short. Scopes nest; the innermost one answers. A scope remembers whether
// any of its waits was told to end, so a search cut short can tell it had no time to answer.
//
// Threads: a scope belongs to the thread that made it and is used on that thread only.
#include <functional>

namespace brilvane {

class OpenRGBWorkScope {
 public:
  explicit OpenRGBWorkScope(std::function<bool()> cut_short);
  ~OpenRGBWorkScope();
  OpenRGBWorkScope(const OpenRGBWorkScope&) = delete;
  OpenRGBWorkScope& operator=(const OpenRGBWorkScope&) = delete;

  // The innermost scope of the calling thread; null outside every scope.
  static OpenRGBWorkScope* current();

  bool cut_short() const { return cut_short_(); }
  // A wait of this work (and of the work around it) was told to end.
  void note_wait_ended();
  bool wait_ended() const { return wait_ended_; }

 private:
  const std::function<bool()> cut_short_;
  OpenRGBWorkScope* const outer_;
  bool wait_ended_ = false;
};

}  // namespace brilvane
