#pragma once
// Process priority and timer resolution for the output path.
//
// The controller asks for a priority class (normal, or below normal for the low-impact option)
// and for a 1 ms system timer resolution while its output runs. On Linux the priority becomes a
// nice value that each output thread (the loop and the HID workers) applies to itself when it
// starts and whenever the wanted class changes; the timer resolution needs nothing (the kernel's
// sleeps are already fine-grained) and is reported as held.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <memory>

namespace brilvane {

enum class PriorityClass { normal, below_normal };

class ProcessTuning {
 public:
  virtual ~ProcessTuning() = default;

  // Records the wanted class; threads pick it up through apply_priority_to_current_thread().
  virtual void set_priority_class(PriorityClass priority) = 0;
  virtual PriorityClass priority_class() const = 0;
  // Bumped by every set_priority_class(), so a thread can tell when to apply again.
  virtual uint64_t priority_version() const = 0;
  // Applies the wanted class to the calling thread; failures (no right to lower the nice value
  // again) are ignored.
  virtual void apply_priority_to_current_thread() = 0;

  // True when the resolution is held afterwards / was released.
  virtual bool begin_timer_resolution(int period_ms) = 0;
  virtual bool end_timer_resolution(int period_ms) = 0;
};

// The real implementation for this platform.
std::shared_ptr<ProcessTuning> make_process_tuning();

// Names the calling thread for debuggers and `top` (cut to the 15 characters Linux keeps).
void set_current_thread_name(const char* name);

}  // namespace brilvane
