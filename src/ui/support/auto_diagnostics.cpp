// The automatic diagnostic run as the window starts and finishes it: the run id and deadline, the
// snapshot of the window's state, the countdown on the button, and the result in a message box
// (the verdict in the window's language) with the text report handed to the desktop's opener. The
// run itself (worker thread, reports) is diag/run/auto_diagnostic_runner.h.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

#include <deque>

#include "diag/run/auto_diag_timeout.h"
#include "diag/run/run_display.h"
#include "engine/error_text.h"
#include "ui/support/diag_verdict_text.h"
#include "ui/support/support_chat.h"
#include "ui/text/text_table.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// A combo box item's data as the snapshot stores it: none as null, a text as a text.
Json item_data(const QVariant& data) {
  if (!data.isValid() || data.isNull()) return Json();
  switch (data.typeId()) {
    case QMetaType::Bool: return data.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return data.toLongLong();
    case QMetaType::Double: return data.toDouble();
    default: return data.toString().toStdString();
  }
}

std::vector<std::string> utf8_lines(const std::deque<QString>& lines) {
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const QString& line : lines) texts.push_back(line.toStdString());
  return texts;
}

}  // namespace

DiagWindowFacts MainWindow::_diag_window_facts() const {
  DiagWindowFacts facts;
  if (capture_source_combo)
    facts.capture_source = capture_source_combo->currentIndex() < 0 ? Json() : item_data(capture_source_combo->currentData());
  if (display_combo) {
    facts.display_index = display_combo->currentIndex();
    facts.display_label = display_combo->currentText().toStdString();
  }
  if (sample_mode_combo) facts.sample_mode = item_data(sample_mode_combo->currentData());
  facts.main_mode = _main_mode;
  facts.active_group = _active_device_group;
  facts.debug_console = _ui_debug_console;
  facts.language = language;
  facts.group_modes = Json::object();
  for (const auto& [group, mode] : _group_modes) facts.group_modes[group] = mode;
  facts.power_on = power_btn && power_btn->isChecked();
  facts.controller_status = _controller_status;
  facts.fps = _fps.load();
  facts.window_rect = {x(), y(), width(), height()};
  facts.brightness = brightness_slider ? brightness_slider->value() : 0;
  facts.music_source = _music_source;
  facts.audio_output_index = _pc_output_device_idx;
  facts.game_fps_opt = _ui_game_fps_opt;
  facts.screen_speed = _ui_screen_speed;
  facts.output_rate_hz = _ui_output_rate_hz;
  facts.control_all_default = _ui_control_all_default;
  facts.control_all_checked = btn_control_all && btn_control_all->isChecked();
  facts.debug_line_count = _support_logs->debug_lines().size();
  return facts;
}

void MainWindow::_run_auto_diagnostics() {
  if (_auto_diag_running) return;
  const int timeout_s = auto_diag_timeout_for(product_env(AUTO_DIAG_TIMEOUT_ENV, services_.read_env));
  ++_auto_diag_run_id;
  _auto_diag_deadline_ts = auto_diag_deadline_s(timeout_s);

  AutoDiagnosticRequest request;
  try {
    request.run_id = _auto_diag_run_id;
    request.timeout_s = timeout_s;
    request.deadline_s = _auto_diag_deadline_ts;
    request.snapshot = make_diag_snapshot(_diag_window_facts(), _settings_data);
    request.mode_profiles = _diag_mode_profiles();
    request.branch_window = {.main_mode = _main_mode, .output_rate_hz = _ui_output_rate_hz};
  } catch (const std::exception& error) {
    // The run cannot start (a stored value that is no number): say so; nothing runs.
    _report_auto_diag_start_failure(error);
    return;
  }

  _set_auto_diag_running(true);
  _append_debug_line(AUTO_DIAG_STARTED_LINE);
  _log(_active_text().text("auto_diag_running", "Diagnosing..."));
  // The debug lines as they stand now, the started line included; the worker reads no widget state.
  request.logs.debug_lines = [lines = utf8_lines(_support_logs->debug_lines())] { return lines; };
  // The runtime log reads its file under its own lock; the runner, declared after the logs, is
  // joined before they go.
  request.logs.runtime_log_lines = [&log = _support_logs->runtime_log()](size_t max_lines) {
    return log.lines(max_lines);
  };

  try {
    if (!_auto_diag_runner) {
      _auto_diag_runner = std::make_unique<AutoDiagnosticRunner>(
          AutoDiagnosticHost{.controller = controller,
                             .facts = {.build_variant = _build_variant.to_json(),
                                       .machine_id = _machine_id,
                                       .runtime_log_enabled = _runtime_log_enabled,
                                       .qt_version = qVersion(),
                                       .qt_build_version = QT_VERSION_STR}});
    }
    _auto_diag_runner->start(std::move(request),
                             [this](DiagRunOutcome outcome) { emit _auto_diag_finished(outcome); });
  } catch (const std::exception& error) {
    _set_auto_diag_running(false);
    _report_auto_diag_start_failure(error);
  }
}

// In the debug console and in the window: a click that starts nothing must not look ignored.
void MainWindow::_report_auto_diag_start_failure(const std::exception& error) {
  const std::string why = error_description(error);
  _append_debug_line(QString::fromStdString(auto_diag_start_failure_line(why)));
  _prompts->warning(this, _active_text().text("auto_diag_failed", "Diagnosis Failed"), QString::fromStdString(why));
}

void MainWindow::_set_auto_diag_running(bool running) {
  _auto_diag_running = running;
  if (running) {
    if (_auto_diag_timer && !_auto_diag_timer->isActive()) _auto_diag_timer->start();
    _tick_auto_diag_countdown();
    return;
  }
  if (_auto_diag_timer) _auto_diag_timer->stop();
  if (btn_auto_diag) {
    btn_auto_diag->setEnabled(true);
    btn_auto_diag->setText(_active_text().text("auto_diag", "Auto Diagnose"));
  }
}

void MainWindow::_tick_auto_diag_countdown() {
  if (!_auto_diag_running || !btn_auto_diag) return;
  const TextTable& texts = _active_text();
  const int seconds = auto_diag_seconds_left(_auto_diag_deadline_ts, auto_diag_clock_s());
  btn_auto_diag->setEnabled(false);
  btn_auto_diag->setText(seconds > 0 ? fill_placeholders(texts.text("auto_diag_countdown", "Diagnosing {seconds}s"),
                                                         {{"seconds", QString::number(seconds)}})
                                     : texts.text("auto_diag_running", "Diagnosing..."));
}

void MainWindow::_finish_auto_diagnostics(const DiagRunOutcome& outcome) {
  if (outcome.run_id != _auto_diag_run_id) return;  // a run that is no longer the current one
  _set_auto_diag_running(false);
  const TextTable& texts = _active_text();
  if (outcome.error) {
    _append_debug_line(QString::fromStdString(auto_diag_failure_line(*outcome.error)));
    _prompts->warning(this, texts.text("auto_diag_failed", "Diagnosis Failed"), QString::fromStdString(*outcome.error));
    return;
  }
  if (!outcome.json_path || !outcome.txt_path || !outcome.report) return;
  _last_diag_report_path = outcome.json_path;
  _last_diag_text_path = outcome.txt_path;
  for (const std::string& line : auto_diag_saved_lines(outcome)) _append_debug_line(QString::fromStdString(line));
  // The editor starts while the box is up.
  const bool opened = _open_text_report(*outcome.txt_path);
  const QString verdict = auto_diag_verdict_text(*outcome.report, texts);
  const QString hint = auto_diag_send_text(opened, has_chat_address(_chat_url), texts);
  // The recommendations are the report's lines for support staff, written in Chinese: a reader of
  // another language gets the verdict above them alone.
  const bool reads_chinese = _resolved_language().starts_with("zh");
  const std::string text =
      auto_diag_success_text(outcome, verdict.toStdString(), hint.toStdString(), reads_chinese);
  _prompts->information(this, texts.text("auto_diag_done", "Diagnosis Complete"), QString::fromStdString(text));
}

// The desktop's own opener for text files, never a shell. False when it refused or none exists.
bool MainWindow::_open_text_report(const std::filesystem::path& path) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
  return _prompts->open_url(url);
}

}  // namespace brilvane
