#pragma once
// The latest music frame shown on the monitor strip, kept for the window's music preview: one
// 38-pixel frame and the clock time of its store, replaced together.
//
// Thread use: the output loop stores, the GUI thread gets; both may run at once. The lock covers
// only the copy of the frame and its time, never any frame work or callback.
#include <memory>
#include <mutex>
#include <optional>

#include "app/controller/clock.h"
#include "models/frames.h"

namespace brilvane {

class MusicPreviewStore {
 public:
  explicit MusicPreviewStore(std::shared_ptr<Clock> clock);

  // Keeps a copy of `frame` fitted to 38 pixels (cut, or padded with black) and stamps it now.
  void store(const LedFrame& frame);

  // A copy of the stored frame when one was stored at most max(0.1, max_age_s) seconds ago.
  std::optional<LedFrame> get(double max_age_s = 1.5) const;

 private:
  std::shared_ptr<Clock> clock_;
  mutable std::mutex lock_;
  LedFrame frame_;
  std::optional<double> stored_at_;
};

}  // namespace brilvane
