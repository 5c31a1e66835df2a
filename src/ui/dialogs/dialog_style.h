#pragma once
// Style-sheet rules the settings dialogs share beyond their own sheets. A sheet that styles a spin
// box's buttons leaves their arrows undrawn, so the dialogs add arrow pictures of their own.
// GUI thread only.
#include <QString>

namespace brilvane {

// The up and down arrow rules for every spin box of a dialog (the pictures are compiled in).
QString spin_arrow_rules();

// The drop-down button and arrow of every combo box, for the window's sheet and each dialog's
// that styles combo boxes. Left to the platform style, the arrow of a styled combo box is drawn
// with a palette the sheet makes afresh for every paint, and the platform style keys its cached
// picture of the arrow by that palette: each repaint (a page shown at a mode switch, the pointer
// passing) would add another copy of the same picture to Qt's pixmap cache, which keeps up to
// 10 MB of them.
QString combo_arrow_rules();

// The check boxes of check-box buttons and of list rows, and the radio buttons' circles: dark when
// clear, blue with a white tick or dot when checked, so the two states differ at a glance on the
// light-on-dark windows (the platform style would draw a light mark on a white box there).
QString check_mark_rules();

}  // namespace brilvane
