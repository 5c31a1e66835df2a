#pragma once
// The frame rate of the ambient controller's repeating colour task: the default rate (the output
// rate), the effective cap (the diagnostic cap, while it lies below the default), and the
// per-UI-mode automatic caps with their descending step ladders. Nothing in the system lowers an
// automatic cap today, so the diagnostic cap is the only one that acts.
//
// Thread use: the output loop reads the default rate and the effective cap, the diagnostic run
// writes the diagnostic fields and reads the automatic caps, the combined HID worker calls the
// adaptation hook. Reals and switches are atomics; the per-mode map has its own mutex.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/output/hid_payload_task.h"

namespace brilvane {

class AmbientRateCaps {
 public:
  // `target_fps`: the controller's output rate, read at every call. `clear_pending_hid_output`:
  // drops the queued and repeating output of both HID workers (called after a cap is stored).
  AmbientRateCaps(std::function<int()> target_fps, std::function<void()> clear_pending_hid_output);

  // The output rate as a real (10.0, 20.0 or 30.0; any other rate counts as 10), whatever the mode.
  double _ambient_default_fps(std::string_view ui_mode) const;
  // 20, 15, 10 (and 8 for exactly "palette"), highest first; a fresh list on every call.
  static std::vector<double> _ambient_fps_steps(std::string_view ui_mode);
  // The automatic cap stored for the mode (trimmed, any case); 0.0 when none.
  double _ambient_auto_cap_for_mode(std::string_view ui_mode) const;
  // The diagnostic cap when it lies strictly between 0.0 and the default rate, else 0.0.
  double _ambient_effective_fps_cap(std::string_view ui_mode) const;
  // Stores a lower automatic cap (at least 1.0, below the default rate, below any stored cap by
  // more than 0.001) for one of the four UI modes and clears the pending HID output. `persist` and
  // `reason` are accepted for the callers' sake and change nothing.
  bool _set_ambient_auto_cap(std::string_view ui_mode, double cap, bool persist, std::string_view reason = "");
  // The step one below the current rate (two when `severe` and two exist), or the lowest step.
  double _ambient_next_lower_cap(std::string_view ui_mode, bool severe = false) const;
  // Called after every ambient task the combined worker sent. Adapts nothing.
  void _update_ambient_adaptive_rate(const HIDPayloadTask& task, double gap_ms, double total_ms,
                                     const std::vector<double>& packet_ms);

  std::atomic<double> _diag_ambient_fps_cap{0.0};
  std::atomic<bool> _diag_freeze_auto_fps_adapt{false};
  std::atomic<bool> _diag_ignore_auto_fps_cap{false};

  double ambient_auto_fps_cap() const { return _ambient_auto_fps_cap.load(); }

 private:
  std::function<int()> target_fps_;
  std::function<void()> clear_pending_hid_output_;

  mutable std::mutex caps_mutex_;
  std::map<std::string, double> _ambient_auto_fps_caps;  // guarded by caps_mutex_
  std::atomic<double> _ambient_auto_fps_cap{0.0};
  std::atomic<int> _ambient_slow_score{0};
  std::atomic<int> _ambient_good_score{0};
};

}  // namespace brilvane
