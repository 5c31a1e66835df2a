#include "ui/widgets/led_frame_preview.h"

#include <utility>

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

}  // namespace brilvane
