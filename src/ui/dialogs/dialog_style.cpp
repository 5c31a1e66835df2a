#include "ui/dialogs/dialog_style.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser requires.
static void init_dialog_icons() { Q_INIT_RESOURCE(dialog_icons); }

namespace brilvane {

QString spin_arrow_rules() {
  static const bool loaded = (init_dialog_icons(), true);
  (void)loaded;
  return QStringLiteral(
      "\nQAbstractSpinBox::up-arrow { image: url(:/brilvane/dialogs/icons/spin_up.svg); width: 10px; height: 6px; }"
      "\nQAbstractSpinBox::down-arrow { image: url(:/brilvane/dialogs/icons/spin_down.svg); width: 10px; height: 6px; }");
}

}  // namespace brilvane
