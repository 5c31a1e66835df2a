#pragma once
// Whether a widget of a window is out of sight under a dialog of this program that is open
// modally over that window. The window system does not tell a window which parts of it another
// window covers, so the window's animations ask this and skip painting what nobody can see.
// GUI thread only.
class QWidget;

namespace brilvane {

// True when the active modal dialog, a window other than `widget`'s own, is shown and its frame
// covers all of `widget` that its parents leave in sight.
bool hidden_under_modal_dialog(const QWidget& widget);

}  // namespace brilvane
