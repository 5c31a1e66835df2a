// The window's logs and debug console as the window's operations: the support tools are created
// once by the constructor, and these hand each step to them with the window's state (the debug
// console gets its widgets once, when the widget tree is built).
#include <unistd.h>

#include <iostream>

#include "platform/owned_files.h"
#include "ui/window/main_window.h"
#include "utils/build_info.h"
#include "utils/path_utils.h"

namespace brilvane {

// Runs once `controller` exists, since the settings path is read from it here. The order counts:
// `_prompts` is set before the two checks copy the pointer, and the logs exist before the console
// that reads them. Callbacks in the hosts look up the window's state at each call, while plain
// values such as `.program_folder`, `.prompts` and `.download_dir` are fixed here for good.
void MainWindow::_create_support_tools() {
  _prompts = services_.prompts ? services_.prompts : &desktop_prompts();
  _support_logs = std::make_unique<WindowLogs>(WindowLogsOptions{.capture_standard_streams = services_.capture_standard_streams});
  _debug_console = std::make_unique<DebugConsole>(
      DebugConsole::Host{.state_changed =
                             [this](bool on) {
                               // Stored before the sync, which reads this flag; the other way
                               // round, tracing would follow the console's previous state.
                               _ui_debug_console = on;
                               _sync_trace_streaming();
                             },
                         .active_text = [this]() -> const TextTable& { return _active_text(); },
                         .debug_lines = [this] { return _support_logs->debug_line_list(); }},
      _ui_debug_console);
  // Set only now because the callback dereferences `_debug_console`. It runs after every appended
  // debug line, so a refresh must not append one itself or it would call itself again.
  _support_logs->set_debug_lines_observer([this] { _debug_console->refresh(); });
  // What a run as root refuses to write through a link is told in the window's log as well as on
  // the terminal; from any thread, so it is queued (the destructor stops it first).
  set_refused_link_listener([this](const std::string& line) {
    // The text is converted and held by value because `line` is only a reference and may be gone
    // when the GUI thread runs the queued call.
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(line)] { _guarded("refused link", [&] { _log(text); }); },
        Qt::QueuedConnection);
  });
  _env_check = std::make_unique<EnvironmentCheck>(
      EnvironmentCheck::Host{.diagnose = [this] { return controller->diagnose_environment(); },
                             .repair = [this] { return controller->repair_environment(); },
                             .enqueue_line = [this](std::string line) { _enqueue_stream_line(std::move(line)); },
                             .append_debug_line = [this](const QString& line) { _append_debug_line(line); },
                             .active_text = [this]() -> const TextTable& { return _active_text(); },
                             .controller_reachable =
                                 [this]() -> std::optional<bool> {
                                   // An empty result means "not known yet" while the scan is
                                   // pending, which keeps it apart from a finished scan that found
                                   // no controller.
                                   if (_hid_scan_pending) return std::nullopt;
                                   return truth_or(controller->get_transport_status(), "hid_connected", false);
                                 },
                             .program_folder = app_base_dir(),
                             .openrgb_host = [this] { return controller->device_manager->openrgb_transport->host(); },
                             .openrgb_port = [this] { return controller->device_manager->openrgb_transport->port(); },
                             .prompts = _prompts,
                             .parent = this},
      _openrgb_enabled, _pawnio_enabled);
  // With a settings file at `/a/config/settings.json` this is `/a/config`, so downloads go to
  // `/a/downloads`, while the runtime logs go below the folder itself, in
  // `/a/config/runtime_logs`.
  const std::filesystem::path config_folder = controller->settings_manager->config_path().parent_path();
  _update_check = std::make_unique<UpdateCheck>(
      UpdateCheck::Host{.active_text = [this]() -> const TextTable& { return _active_text(); },
                        .manifest_url = [this] { return _update_manifest_url; },
                        .store_manifest_url =
                            [this](const std::string& url) {
                              // Assigned before the save, which takes no argument and so can find
                              // the new address only in the window's state.
                              _update_manifest_url = url;
                              _save_user_settings();
                            },
                        .log = [this](const QString& message) { _log(message); },
                        .download_dir = config_folder.parent_path() / "downloads",
                        .current_version = std::string(APP_VERSION),
                        .prompts = _prompts,
                        .parent = this},
      UpdateClientOptions{.extra_ca_certificates = services_.extra_ca_certificates});
  // The poster's lines go through the queue, so it may report from any thread; they show at the
  // next drain.
  _feedback_poster = std::make_unique<FeedbackPoster>([this](std::string line) { _enqueue_stream_line(std::move(line)); },
                                                      FeedbackPosterOptions{services_.extra_ca_certificates});
}

void MainWindow::_log(const QString& message) { _support_logs->log(message); }

void MainWindow::_append_debug_line(const QString& line) { _support_logs->append_debug_line(line); }

void MainWindow::_enqueue_stream_line(std::string line) { _support_logs->enqueue_stream_line(std::move(line)); }

// A burst of 150 queued lines costs one console refresh here, where 150 calls of
// `_append_debug_line` would cost 150.
void MainWindow::_drain_stream_queue() { _support_logs->drain_stream_queue(); }

void MainWindow::_init_runtime_log_file() {
  const std::filesystem::path folder = controller->settings_manager->config_path().parent_path() / "runtime_logs";
  // The stamp comes from the application's start, not from this call: a start at 14:07:09 gives a
  // stamp ending in `_140709` however late this runs.
  const std::optional<std::string> failure = _support_logs->init_runtime_log(
      _runtime_log_enabled, folder, _app_started_at.toString("yyyyMMdd_HHmmss").toStdString(),
      static_cast<long>(::getpid()));
  // Told once, where a user looks: the terminal (the capture of the standard streams is not yet
  // installed, so this reaches it) and the window's log.
  if (!failure) return;
  std::cerr << *failure << std::endl;
  _log(QString::fromStdString(*failure));
}

// Must run again whenever either flag changes. Closing the console while `_trace_stream_forced` is
// set keeps the callback; with both off it is emptied. The callback only enqueues, because the
// controller may trace from other threads.
void MainWindow::_sync_trace_streaming() {
  if (_trace_stream_forced || _ui_debug_console)
    controller->on_trace = [this](const std::string& line) { _enqueue_stream_line(line); };
  else
    controller->on_trace = nullptr;
}

void MainWindow::_install_stream_hooks() { _support_logs->install_stream_hooks(); }

void MainWindow::_restore_stream_hooks() {
  // Unlike the other forwards, this one accepts a call while no logs exist and then does nothing.
  if (_support_logs) _support_logs->restore_stream_hooks();
}

void MainWindow::_layout_debug_panel() { _debug_console->layout(); }

void MainWindow::_set_debug_panel_visible(bool visible) { _debug_console->set_visible(visible); }

// Asks the console for its present state, not `_ui_debug_console`, which is only the copy reported
// back through `state_changed`.
void MainWindow::_toggle_debug_panel() { _set_debug_panel_visible(!_debug_console->on()); }

void MainWindow::_on_debug_panel_closed(int result) { _debug_console->on_panel_closed(result); }

}  // namespace brilvane
