#pragma once
// Style-sheet rules the settings dialogs share beyond their own sheets. A sheet that styles a spin
// box's buttons leaves their arrows undrawn, so the dialogs add arrow pictures of their own.
// GUI thread only.
#include <QString>

namespace brilvane {

// The up and down arrow rules for every spin box of a dialog (the pictures are compiled in).
QString spin_arrow_rules();

}  // namespace brilvane
