// The window's status displays and its lock: the device cards' texts, colours and highlight, the
// status bar tick, and the controls that lock while the output is off.
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

#include "ui/text/captions.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"
#include "ui/window/status_summary.h"

namespace brilvane {

void MainWindow::_update_device_cards() {
  if (!_device_cards.empty()) _update_device_cards(controller->get_transport_status());
}

// The texts, colours, gear and highlight of the four cards, worked out afresh on every call; each
// is handed to its widget only when it changed, so the 220 ms tick of an idle window neither
// repaints nor re-polishes anything.
void MainWindow::_update_device_cards(const Json& transport) {
  if (_device_cards.empty()) return;
  const TextTable& t = _active_text();
  const auto flag = [&transport](const char* key) { return transport.value(key, false); };
  const bool openrgb = _openrgb_enabled && flag("openrgb_connected");
  const std::map<std::string, bool> on = {{"monitor_strip", flag("hid_primary_connected")},
                                          {"desk_ambient", flag("hid_secondary_connected")},
                                          {"pc_peripheral", openrgb},
                                          {"wireless_sub", wireless_added_list->count() > 0}};
  const auto set_fitted = [](FitTextLabel* label, const QString& text) {
    if (label->fullText() != text) label->setText(text);
  };
  for (auto& [key, entry] : _device_cards) {
    const bool card_on = on.count(key) != 0 && on.at(key);
    // The PC card tells a server being waited for from one that is off.
    const bool card_waiting = !card_on && key == "pc_peripheral" && _openrgb_enabled && flag("openrgb_waiting");
    set_fitted(entry.title, t.text(entry.title_key, QString::fromStdString(entry.title_key)));
    entry.status->setText(card_on ? t.text("on") : card_waiting ? t.text("openrgb_waiting") : t.text("off"));
    const QString status_color = card_on ? "color: #52d66b;" : card_waiting ? "color: #ffb347;" : "color: #ff4b4b;";
    if (entry.status->styleSheet() != status_color) entry.status->setStyleSheet(status_color);
    if (entry.install_btn) {
      entry.install_btn->setEnabled(on.at("monitor_strip"));
      const QString tip = t.text("install_settings_title", "Light Strip Installation");
      if (entry.install_btn->toolTip() != tip) entry.install_btn->setToolTip(tip);
    }
    const bool selected = key == _active_device_group;
    if (entry.card && entry.card->property("selected") != QVariant(selected)) {
      entry.card->setProperty("selected", selected);
      entry.card->style()->unpolish(entry.card);
      entry.card->style()->polish(entry.card);
    }
    if (!entry.show_detail) continue;
    if (key == "pc_peripheral") {
      set_fitted(entry.detail, _openrgb_enabled ? fill_placeholders(t.text("pc_counts"),
                                                                    {{"discovered", QString::number(pc_list->count())}})
                                                : QString::fromStdString(_variant_display_name));
    } else if (key == "monitor_strip") {
      const std::string version(trim(text_of(controller->get_ambient_controller_info().value("firmware_version", ""))));
      set_fitted(entry.detail, !card_on          ? QString("HID OFF")
                               : version.empty() ? QString("HID OK")
                                                 : fill_placeholders(t.text("version_label"),
                                                                     {{"version", QString::fromStdString(version)}}));
    } else if (key == "wireless_sub") {
      set_fitted(entry.detail, fill_placeholders(t.text("wireless_counts"),
                                                 {{"discovered", QString::number(_wireless_discovered_count)},
                                                  {"added", QString::number(_wireless_added_count)}}));
    }
  }
  _sync_audio_source_capabilities();
}

void MainWindow::_set_ui_locked(bool locked) {
  const bool enabled = !locked;
  for (QWidget* control : std::initializer_list<QWidget*>{
           btn_settings, btn_control_all, pc_list, wireless_discovered_list, wireless_added_list, rb_screen, rb_music,
           rb_palette, rb_scene, mode_stack, brightness_slider, btn_env_check, btn_env_repair, btn_auto_diag,
           btn_check_update, btn_debug_toggle})
    control->setEnabled(enabled);
  for (auto& [key, entry] : _device_cards)
    if (entry.card) entry.card->setEnabled(enabled);
  power_btn->setEnabled(true);
}

// The 220 ms tick while the window can be seen. The queue of lines from other threads is drained
// first, so those lines reach the debug lines even when a later step fails; the transport status is
// read once and handed to the cards, so the summary and the cards agree within the tick.
void MainWindow::_refresh_status_bar() {
  _drain_stream_queue();
  const MarqueeFrame marquee = marquee_step(_support_logs->marquee_source(), _marquee_offset);
  _marquee_offset = marquee.offset;
  status_log->setText(marquee.text);

  const Json transport = controller->get_transport_status();
  StatusSummaryInput input = status_summary_input(controller->get_capture_status().to_json(), transport, _openrgb_enabled);
  input.fps = _fps.load();
  input.running = _controller_status == "running";
  input.mode_caption = mode_label(_shown_mode(), _resolved_language());
  if (btn_control_all->isChecked()) input.mode_caption = "ALL-" + input.mode_caption;
  status_summary->setText(status_summary_text(input, _active_text()));
  _update_device_cards(transport);
}

}  // namespace brilvane
