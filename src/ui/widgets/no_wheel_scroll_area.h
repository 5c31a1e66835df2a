#pragma once
// A scroll area that never scrolls by the mouse wheel: it holds the stacked mode pages, and
// turning the wheel over a page must not move the page under the pointer. The wheel event goes on
// to the parent widgets; controls inside the page that take wheel events (sliders, combo boxes)
// still get them first. GUI thread only.
#include <QScrollArea>

namespace brilvane {

class NoWheelScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace brilvane
