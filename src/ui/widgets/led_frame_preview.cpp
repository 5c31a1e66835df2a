/*
 * Swaps in each accepted frame by move, then asks for a repaint of the whole widget or just of the
 * part in sight.
 */
#include "ui/widgets/led_frame_preview.h"

#include <utility>

#include "ui/widgets/in_sight.h"

namespace brilvane {

LedFramePreview::LedFramePreview(LedFrame initial_frame, int minimum_height, QWidget* parent)
    : QWidget(parent), _frame(std::move(initial_frame)) {
  setMinimumHeight(minimum_height);
}

void LedFramePreview::set_frame(std::optional<LedFrame> frame) {
  if (!frame || frame->empty()) return;
  _frame = std::move(*frame);
  update();
}

void LedFramePreview::set_animation_frame(std::optional<LedFrame> frame) {
  if (!frame || frame->empty()) return;
  _frame = std::move(*frame);
  // The frame is already stored here, so a preview that is fully covered still paints the newest
  // one later.
  const QRect in_sight = in_sight_beside_modal_dialog(*this);
  if (!in_sight.isEmpty()) update(in_sight);
}

}  // namespace brilvane
