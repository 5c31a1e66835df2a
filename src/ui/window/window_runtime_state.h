#pragma once
// The main window's runtime state besides its settings: caches of what the devices and the
// controller reported, re-entrancy guards, the bounded line queues, progress flags of background
// checks and diagnostic runs, the support tools, geometry bookkeeping and the four timers. Every
// member starts at the value given here (the constructor creates the support tools).
// MainWindow inherits the record, so the members are the window's own attributes.
//
// Threads: `_fps` is written by the output loop's thread and read whole on the GUI thread; the
// support tools say which of their operations other threads may call (the logs' stream queue, the
// environment check's report); `_device_work_interrupted` is read by a discovery on the device
// worker. Everything else is touched on the GUI thread only.
#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/device.h"
#include "diag/run/auto_diagnostic_runner.h"
#include "engine/audio_analyzer.h"
#include "models/frames.h"
#include "ui/pages/device_card_entry.h"
#include "ui/modes/output_power.h"
#include "ui/modes/serial_worker.h"
#include "ui/pages/ordered_map.h"
#include "ui/widgets/color_triple.h"
#include "ui/support/debug_console.h"
#include "ui/support/environment_check.h"
#include "ui/support/feedback_submission.h"
#include "ui/support/support_prompts.h"
#include "ui/support/update_check.h"
#include "ui/support/window_logs.h"
#include "utils/env_doctor.h"
#include "utils/hotkey_text.h"

class QTimer;

namespace brilvane {

struct WindowRuntimeState {
  // --- construction and run identity ---
  bool _initializing = true;  // true while the constructor runs
  QDateTime _app_started_at;
  QString _app_session_id;  // 32 lower-case hex digits of a random UUID
  ColorTriple _solid_color{255, 0, 0};
  std::function<void(const std::optional<HotkeyConfig>&)> _on_hotkey_config_changed;
  std::optional<HotkeyOutcome> _hotkey_outcome;  // what the last hot-key application left in force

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
  // The PC devices checked when a scan emptied the list, by uuid: the rebuild after it keeps them.
  std::set<std::string> _pc_checks_before_scan;
  bool _bulk_selection_updating = false;

  // --- slow controller work off the GUI thread (ui/modes/) ---
  // Set at shutdown: a discovery under way ends at its next wait (shared with the controller).
  std::shared_ptr<std::atomic<bool>> _device_work_interrupted = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<SerialWorker> _device_worker;  // HID discoveries, output starts and stops: one at a time
  // The OpenRGB half of a scan and its environment check: a server that is slow or never answers
  // holds up neither the HID output's start nor its stop.
  std::unique_ptr<SerialWorker> _openrgb_worker;
  // The calls into the sound library: one that never returns holds up no device work.
  std::unique_ptr<SerialWorker> _sound_worker;
  uint64_t _sound_calls_posted = 0;
  uint64_t _sound_calls_answered = 0;  // the worker answers in the order of the posts
  bool _sound_library_silent = false;  // the status line has said so since the last answer
  // The audio outputs as the sound library last listed them (the feedback's context reads them).
  std::vector<PcOutputDeviceEntry> _audio_output_entries;
  std::unique_ptr<OutputPower> _output_power;
  bool _device_scan_running = false;  // from a scan's start to its last step
  bool _device_scan_again = false;    // a scan was asked for meanwhile: it follows
  // Whether the light strip's controller is open is not known yet: no scan's HID half has ended
  // since the window began, or one runs now.
  bool _hid_scan_pending = true;
  QString _pc_scan_caption;           // the scan button's caption, put back after its scan

  // --- pages and previews ---
  bool _music_effect_ui_syncing = false;
  bool _scene_ui_syncing = false;
  bool _palette_ui_syncing = false;
  std::string _scene_group = "Mood";
  int _music_wait_frames = 0;
  std::unique_ptr<AudioAnalyzer> _preview_audio_analyzer;

  // --- status marquee and support tools (created by the constructor) ---
  int _marquee_offset = 0;
  bool _runtime_log_enabled = true;
  bool _startup_notice_timer_armed = false;
  SupportPrompts* _prompts = nullptr;  // the message boxes and desktop hand-overs
  std::unique_ptr<WindowLogs> _support_logs;
  std::unique_ptr<DebugConsole> _debug_console;
  std::unique_ptr<EnvironmentCheck> _env_check;  // destroyed before the controller
  std::unique_ptr<UpdateCheck> _update_check;
  std::unique_ptr<FeedbackPoster> _feedback_poster;

  // --- automatic diagnostics ---
  std::unique_ptr<AutoDiagnosticRunner> _auto_diag_runner;  // made at the first run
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
  // Window behaviour: 220 ms, drains the stream queue while the status tick does not run (window
  // hidden or minimised), so lines for the runtime log are not lost while the window is in the tray.
  QTimer* _stream_drain_timer = nullptr;
};

}  // namespace brilvane
