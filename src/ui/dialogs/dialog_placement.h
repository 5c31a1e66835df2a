#pragma once
// Placing a dialog over its window: its whole frame, the window manager's title bar and borders
// included, centred on the parent window's frame and inside the available area of the parent's
// screen. Qt's own placement counts the position as the client area's until the window manager
// has framed the dialog, which sets the title bar above the screen's top edge on a low screen.
//
// When the dialog is shown, the parent's decorations stand in for the dialog's own (the same
// window manager draws both); once the dialog's own are known, it is placed again if its frame
// does not lie inside the area, and then left where the user puts it. GUI thread only.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace brilvane {

// The client rectangle for a dialog of client size `client` (shrunk to fit the area where it can,
// never below `minimum`) with `decorations`, centred on `parent_frame` and moved into `available`.
QRect placed_dialog_client(const QSize& client, const QSize& minimum, const QMargins& decorations,
                           const QRect& parent_frame, const QRect& available);

// Keeps `dialog` placed so from its next show on; the watcher is a child of `dialog`.
void place_over_parent_when_shown(QWidget& dialog);

}  // namespace brilvane
