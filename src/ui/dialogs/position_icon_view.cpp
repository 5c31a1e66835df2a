/*
 * Shows one position's prepared frames as a child widget centred on its button. show_frame stores
 * the new phase, rebuilds the frames when the caption differs and requests a repaint; paintEvent
 * then draws whatever state is current.
 */
#include "ui/dialogs/position_icon_view.h"

#include <QPainter>
#include <QStyle>

#include "ui/dialogs/position_icon_geometry.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {

PositionIconView::PositionIconView(int edge, int position, const QString& front_text, double phase, QWidget* button)
    : QWidget(button), edge_(edge), position_(position), frames_(edge, position, front_text), phase_(phase) {
  // Qt no longer clears the background, so each paint must cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Placed once, from the button's size at this moment; a later resize of the button is not
  // followed.
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(POSITION_ICON_WIDTH, POSITION_ICON_HEIGHT),
                                  button->rect()));
}

void PositionIconView::show_frame(const QString& front_text, double phase) {
  const bool new_caption = frames_.front_text() != front_text;
  // Phases are compared as plain numbers, so 0.25 and 1.25 count as different although they give
  // the same picture.
  if (!new_caption && phase == phase_) return;
  if (new_caption) frames_ = PositionIconFrames(edge_, position_, front_text);
  phase_ = phase;
  update();
}

void PositionIconView::paintEvent(QPaintEvent*) {
  run_guarded("position icon paint", [this] {
    QPainter painter(this);
    frames_.paint(painter, phase_);
  });
}

}  // namespace brilvane
