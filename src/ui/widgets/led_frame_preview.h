#pragma once
// The common part of the painted LED previews (the strip and the ring): the one frame on show and
// the rule that takes a new one. A preview keeps only the last frame it accepted; it has no timer
// and no history, and every paint shows that frame. GUI thread only.
#include <QWidget>
#include <optional>

#include "models/frames.h"

namespace brilvane {

class LedFramePreview : public QWidget {
 public:
  // An absent or empty frame is ignored: the frame on show stays and no repaint is asked for.
  // Any other frame, of any length, replaces it whole and schedules a repaint.
  void set_frame(std::optional<LedFrame> frame);
  // The same for a frame of an animation that brings the next one soon: only the part in sight
  // beside a modal dialog over the window is repainted, and a part that comes into sight is
  // painted with the next frame.
  void set_animation_frame(std::optional<LedFrame> frame);

  // Never empty.
  const LedFrame& frame() const { return _frame; }

 protected:
  // `initial_frame` must not be empty.
  LedFramePreview(LedFrame initial_frame, int minimum_height, QWidget* parent);

 private:
  LedFrame _frame;
};

}  // namespace brilvane
