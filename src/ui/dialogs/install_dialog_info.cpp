// ControllerInstallDialog: applying the controller's information, entering install mode and the
// animation tick that keeps the test pattern breathing.
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "app/music/music_math.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/modes/syncing_guard.h"

namespace brilvane {

void ControllerInstallDialog::_load_info(const Json& info) {
  const SyncingGuard loading(_loading_info);  // what applying the record changes schedules no write
  const InstallInfoView view = read_install_info(info);
  version_label->setText(view.firmware_version.isEmpty()
                             ? text("version_unknown", "Version unknown")
                             : fill_placeholders(text("version_label", "Version {version}"),
                                                 {{QStringLiteral("version"), view.firmware_version}}));
  preview->set_counts(view.horizontal_leds, view.vertical_leds);
  for (const auto& [edge, button] : _edge_buttons) button->setEnabled(view.allow_user_layout);
  preview->set_count_controls_enabled(view.allow_user_layout);
  _set_edge(view.edge_count);
  _set_position(view.install_position);
  _last_saved_layout = _current_layout_tuple();
}

void ControllerInstallDialog::_enter_install_mode() {
  if (closing_) return;
  try {
    _info = controller.enter_install_mode();
    _entered = true;
    _load_info(_info);
    if (!controller.running) controller.send_install_test_frame_once();  // the pattern shows at once
    status_label->clear();
  } catch (const std::exception& error) {
    status_label->setText(text("install_takeover_failed", "Failed to take over test output") + QStringLiteral(": ") +
                          QString::fromUtf8(error.what()));
  }
}

void ControllerInstallDialog::_tick() {
  const double now = clock_->now();
  if (now < _move_pause_until) return;
  double phase = 0.0;
  if (_entered) {
    phase = controller.install_mode_phase();  // in step with the strip
  } else {
    const double period = std::max(0.1, AppController::INSTALL_MODE_BREATH_PERIOD_S);
    phase = floored_mod(clock_->now() - _anim_t0, period) / period;
  }
  preview->set_phase(phase);
  _refresh_position_icons(phase);
  // A layout write holds the controller's control lock for its whole run; a frame now would only
  // wait for it on the GUI thread.
  if (_entered && !controller.running && !write_.busy()) controller.send_install_test_frame_once();
}

}  // namespace brilvane
