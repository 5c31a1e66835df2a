#pragma once
// The main window's runtime state besides its settings: caches of what the devices and the
// controller reported, re-entrancy guards, the bounded line queues, progress flags of background
// checks and diagnostic runs, geometry bookkeeping and the four timers. Every member starts at the
// value given here (the constructor sets `_debug_panel_visible` and `_runtime_log_enabled` from the
// settings and the environment). MainWindow inherits the record, so the members are the window's
// own attributes.
//
// Threads: `_fps` is written by the output loop's thread and read whole on the GUI thread;
// `_stream_queue` is filled from any thread and drained on the GUI thread; `_runtime_log_lock`
// guards the runtime log file. Everything else is touched on the GUI thread only.
#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/device.h"
#include "engine/audio_analyzer.h"
#include "models/frames.h"
#include "ui/pages/device_card_entry.h"
#include "ui/pages/ordered_map.h"
#include "ui/widgets/color_triple.h"
#include "ui/window/bounded_lines.h"
#include "utils/env_doctor.h"
#include "utils/hotkey_text.h"

class QTimer;

namespace brilvane {

inline constexpr size_t WINDOW_LOG_LINES = 10;
inline constexpr size_t DEBUG_LINES_KEPT = 300;
inline constexpr size_t STREAM_QUEUE_LINES = 200;

struct WindowRuntimeState {
  // --- construction and run identity ---
  bool _initializing = true;  // true while the constructor runs
  QDateTime _app_started_at;
  QString _app_session_id;  // 32 lower-case hex digits of a random UUID
  ColorTriple _solid_color{255, 0, 0};
  std::function<void(const std::optional<HotkeyConfig>&)> _on_hotkey_config_changed;

  // --- devices and controller status ---
  std::vector<std::shared_ptr<const Device>> _device_cache;
  std::atomic<double> _fps{0.0};
  std::string _controller_status = "stopped";
  std::optional<bool> _controller_has_microphone;
  OrderedMap<DeviceCardEntry> _device_cards;
  std::map<std::string, std::vector<QString>, std::less<>> _virtual_devices;
  int _wireless_discovered_count = 0;
  int _wireless_added_count = 0;
  bool _pc_scan_busy = false;
  bool _bulk_selection_updating = false;

  // --- pages and previews ---
  bool _music_effect_ui_syncing = false;
  bool _scene_ui_syncing = false;
  bool _palette_ui_syncing = false;
  std::string _scene_group = "Mood";
  bool _music_preview_audio_active = false;
  int _music_wait_frames = 0;
  std::unique_ptr<AudioAnalyzer> _preview_audio_analyzer;

  // --- logs, debug console and status marquee ---
  BoundedLines _logs{WINDOW_LOG_LINES};  // newest first
  QString _marquee_source;
  int _marquee_offset = 0;
  BoundedLines _debug_lines{DEBUG_LINES_KEPT};
  StreamQueue _stream_queue{STREAM_QUEUE_LINES};
  bool _debug_panel_visible = false;
  std::optional<int> _orig_stdout;  // the process's own standard output while it is redirected
  std::optional<int> _orig_stderr;
  bool _runtime_log_enabled = true;
  std::mutex _runtime_log_lock;
  std::optional<std::filesystem::path> _runtime_log_path;

  // --- environment check and start-up notices ---
  bool _env_check_running = false;
  std::optional<EnvReport> _last_env_report;
  bool _env_notice_shown = false;
  bool _openrgb_help_shown = false;
  bool _startup_ui_ready = false;
  bool _startup_notice_timer_armed = false;
  std::optional<EnvReport> _pending_env_notice_report;
  std::optional<EnvReport> _pending_openrgb_help_report;

  // --- automatic diagnostics ---
  bool _auto_diag_running = false;
  double _auto_diag_deadline_ts = 0.0;
  int _auto_diag_run_id = 0;
  std::optional<std::filesystem::path> _last_diag_report_path;
  std::optional<std::filesystem::path> _last_diag_text_path;

  // --- window geometry, frame and behaviour flags ---
  int _adaptive_tier = 0;
  std::optional<std::array<int, 3>> _last_adaptive_key;  // available width, height, tier
  bool _screen_change_connected = false;
  bool _tray_mode_enabled = false;
  bool _pc_channel_event_filter_installed = false;

  // --- timers, owned by the window (created by the constructor) ---
  QTimer* _status_timer = nullptr;    // 220 ms: the status bar
  QTimer* _scene_timer = nullptr;     // 40 ms: the previews
  QTimer* _adaptive_timer = nullptr;  // 120 ms single shot: the forced geometry pass
  QTimer* _auto_diag_timer = nullptr;  // 1000 ms: the diagnosis countdown
};

}  // namespace brilvane
