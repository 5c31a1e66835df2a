/*
 * Supplies style-sheet fragments as constant strings, each beginning with a newline so that it can
 * be appended to another sheet. The rules name their pictures by resource path, which resolves
 * only once the icon resource is registered, so each public function calls load_icons before it
 * returns its text.
 */
#include "ui/dialogs/dialog_style.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser requires.
static void init_dialog_icons() { Q_INIT_RESOURCE(dialog_icons); }

namespace brilvane {

namespace {

// The initialiser of a local static runs once, at the first call; the comma expression gives the
// void registration a value to store.
void load_icons() {
  static const bool loaded = (init_dialog_icons(), true);
  (void)loaded;
}

}  // namespace

// A checked and disabled box combines three rules: the tick from :checked, the faint border from
// :disabled and the translucent blue from the rule naming both. The radio circle depends on its
// numbers: 14px plus two 1px borders makes 16px, twice the 8px radius.
QString check_mark_rules() {
  load_icons();
  return QStringLiteral(
      "\nQCheckBox::indicator, QAbstractItemView::indicator { width: 16px; height: 16px; border-radius: 4px;"
      " border: 1px solid rgba(198,220,255,0.75); background: rgba(10,14,28,0.85); }"
      "\nQCheckBox::indicator:checked, QAbstractItemView::indicator:checked { background: #2f9bff;"
      " border: 1px solid #a8d8ff; image: url(:/brilvane/dialogs/icons/check_tick.svg); }"
      "\nQCheckBox::indicator:disabled, QAbstractItemView::indicator:disabled { border-color: rgba(198,208,228,0.35); }"
      "\nQCheckBox::indicator:checked:disabled, QAbstractItemView::indicator:checked:disabled {"
      " background: rgba(47,155,255,0.45); }"
      "\nQRadioButton::indicator { width: 14px; height: 14px; border-radius: 8px;"
      " border: 1px solid rgba(198,220,255,0.75); background: rgba(10,14,28,0.85); }"
      "\nQRadioButton::indicator:checked { border: 1px solid #a8d8ff; background: qradialgradient(cx: 0.5, cy: 0.5,"
      " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 #ffffff, stop: 0.4 #ffffff, stop: 0.5 #2f9bff, stop: 1 #2f9bff); }");
}

QString combo_arrow_rules() {
  load_icons();
  return QStringLiteral(
      "\nQComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 18px;"
      " border: none; background: rgba(255,255,255,0.08); border-top-right-radius: 7px;"
      " border-bottom-right-radius: 7px; }"
      "\nQComboBox::down-arrow { image: url(:/brilvane/dialogs/icons/spin_down.svg); width: 10px; height: 6px; }"
      "\nQComboBox::down-arrow:disabled { image: url(:/brilvane/dialogs/icons/spin_down_disabled.svg); }");
}

// The down picture is the one combo boxes use too, so changing it alters both.
QString spin_arrow_rules() {
  load_icons();
  return QStringLiteral(
      "\nQAbstractSpinBox::up-arrow { image: url(:/brilvane/dialogs/icons/spin_up.svg); width: 10px; height: 6px; }"
      "\nQAbstractSpinBox::down-arrow { image: url(:/brilvane/dialogs/icons/spin_down.svg); width: 10px; height: 6px; }");
}

}  // namespace brilvane
