#pragma once
// The animated picture of one install position, laid exactly over its button's icon. A new phase
// repaints this picture alone: it paints opaquely, so neither the button's styled frame nor the
// dialog under it is painted again 40 times a second. Mouse events pass through to the button.
// GUI thread.
#include <QString>
#include <QWidget>

#include "ui/dialogs/position_icon.h"

namespace brilvane {

class PositionIconView : public QWidget {
 public:
  // Over the centre of `button`, where a button of a fixed size draws its 160 x 114 icon; shows the
  // picture at `phase` with `front_text` on the screen.
  PositionIconView(int edge, int position, const QString& front_text, double phase, QWidget* button);

  // Shows the picture at `phase` with `front_text` on the screen; repaints only when either changed.
  void show_frame(const QString& front_text, double phase);
  double phase() const { return phase_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const int edge_;
  const int position_;
  PositionIconFrames frames_;  // drawn again only for a new caption
  double phase_;
};

}  // namespace brilvane
