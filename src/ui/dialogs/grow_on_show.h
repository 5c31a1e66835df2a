#pragma once
// Sizing a dialog whose rows sit in a scroll area: when the dialog is first shown (its style and
// fonts applied, not yet on the screen) it grows so that every row is in view without scrolling,
// as far as its screen leaves room for it and its title bar; it never shrinks. On a low screen the
// rows scroll instead of pushing the dialog's buttons off the screen. GUI thread only.
class QScrollArea;
class QWidget;

namespace brilvane {

// `dialog` and `rows` must outlive nothing: the watcher is a child of `dialog` and ends after the
// first show. `rows` is a scroll area inside `dialog` with a resizable widget.
void grow_to_rows_when_shown(QWidget& dialog, QScrollArea& rows);

}  // namespace brilvane
