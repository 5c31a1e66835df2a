#pragma once
// What of a widget is in sight beside a dialog of this program that is open modally over the
// widget's window. The window system does not tell a window which parts of it another window
// covers, so the animated previews ask this and paint only what can be seen. GUI thread only.
#include <QRect>

class QWidget;

namespace brilvane {

// The part of `widget` that its parents leave in sight, less the frame of the active modal dialog
// when that is shown and is a window other than `widget`'s own, as its bounding rectangle in
// `widget`'s coordinates. Empty when the dialog covers it all.
QRect in_sight_beside_modal_dialog(const QWidget& widget);

// True when the active modal dialog covers all of `widget` that its parents leave in sight.
bool hidden_under_modal_dialog(const QWidget& widget);

}  // namespace brilvane
