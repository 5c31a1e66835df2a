/*
 * Fits each incoming frame to a fixed length, stamps it, and hands out copies until the stamp is
 * too old.
 */
#include "app/music/music_preview_store.h"

#include <algorithm>
#include <cmath>

#include "transport/protocol_constants.h"

namespace brilvane {

MusicPreviewStore::MusicPreviewStore(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), frame_(AMBIENT_TOTAL_PIXELS) {}

void MusicPreviewStore::store(const LedFrame& frame) {
  // Cutting and padding happen before the lock is taken, so a reader waits only for the move and
  // the clock reading.
  LedFrame fitted(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), AMBIENT_TOTAL_PIXELS)));
  fitted.resize(AMBIENT_TOTAL_PIXELS);
  std::lock_guard lock(lock_);
  frame_ = std::move(fitted);
  stored_at_ = clock_->now();
}

std::optional<LedFrame> MusicPreviewStore::get(double max_age_s) const {
  std::optional<double> stored_at;
  LedFrame frame;
  {
    std::lock_guard lock(lock_);
    stored_at = stored_at_;
    frame = frame_;
  }
  // The frame has its full length from construction, so the missing time is what shows that
  // nothing was stored.
  if (!stored_at) return std::nullopt;
  const double limit = std::isnan(max_age_s) ? 0.1 : std::max(0.1, max_age_s);
  if (clock_->now() - *stored_at > limit) return std::nullopt;
  return frame;
}

}  // namespace brilvane
