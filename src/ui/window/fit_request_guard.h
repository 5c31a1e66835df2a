#pragma once
// Tells a geometry request that the window manager refused from one it honoured, so that the
// window never repeats a request the window manager has already answered with a geometry of its
// own. A tiling window manager or a Wayland session that keeps the window where it wants would
// otherwise be asked again after every answer, for as long as the program runs.
//
// `Value` is what is asked for (a QSize or a QPoint). The window reports what it sees outside its
// own requests (`observe`), asks before each request (`allows`) and notes each request made
// (`requested`). GUI thread only.
#include <optional>

namespace brilvane {

template <class Value>
class FitRequestGuard {
 public:
  // The window's current value: once it equals the last request, that request counts as honoured
  // (a later change is someone else's, such as the user's drag, and may be undone again).
  void observe(const Value& current) {
    if (last_ && current == *last_) honoured_ = true;
  }
  // False only for the very request made last, when the window has not reached it since.
  bool allows(const Value& wanted) const { return !last_ || *last_ != wanted || honoured_; }
  void requested(const Value& wanted) {
    last_ = wanted;
    honoured_ = false;
  }
  // A new screen or tier: every request may be made again.
  void forget() {
    last_.reset();
    honoured_ = false;
  }

 private:
  std::optional<Value> last_;
  bool honoured_ = false;
};

}  // namespace brilvane
