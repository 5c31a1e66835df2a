// ControllerInstallDialog: choosing the edge count and the install position, and the animated
// position icons.
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <cmath>

#include "app/music/music_math.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_positions.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/dialogs/position_icon_view.h"

namespace brilvane {

void ControllerInstallDialog::_set_edge(int64_t edge) {
  _edge_count = normalized_edge_count(edge);
  title_label->setText(_edge_count == 4 ? text("install_title_four", "Light Strip Four Sides")
                                        : text("install_title_three", "Light Strip Three Sides"));
  title_label->repaint();
  for (const auto& [count, button] : _edge_buttons) {
    const QSignalBlocker quiet(button);
    button->setChecked(count == _edge_count);
  }
  _rebuild_position_buttons();
  _set_position(_install_position);  // a position of the other edge count falls back to 0 or 8
}

void ControllerInstallDialog::_set_position(int64_t position) {
  const std::optional<int> resolved = resolve_install_position(_edge_count, position);
  if (!resolved) return;
  _install_position = *resolved;
  for (const auto& [value, button] : _position_buttons) {
    const QSignalBlocker quiet(button);
    button->setChecked(value == _install_position);
  }
  preview->set_values(_edge_count, _install_position);
  _schedule_auto_save();
}

void ControllerInstallDialog::_rebuild_position_buttons() {
  const auto page = _position_pages.find(_edge_count);
  if (page != _position_pages.end()) position_stack->setCurrentWidget(page->second);
  _refresh_position_icons();  // the page just shown was not animated while hidden
}

void ControllerInstallDialog::_refresh_position_icons(std::optional<double> phase) {
  if (phase) _icon_phase = std::isfinite(*phase) ? floored_mod(*phase, 1.0) : 0.0;
  const QString front_text = text("install_front_label", "Front");
  for (const InstallPositionItem& item : POSITION_ITEMS) {
    // Only the shown page's icons are drawn; the other page's catch up when it is shown.
    if (item.edge_count != _edge_count) continue;
    const auto view = _position_icon_views.find(item.value);
    if (view != _position_icon_views.end()) view->second->show_frame(front_text, _icon_phase);
  }
}

}  // namespace brilvane
