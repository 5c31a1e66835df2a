// Linux process tuning: per-thread nice values through setpriority(2); timer resolution is a no-op.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/process_tuning.h"

namespace brilvane {
namespace {

// Below normal on the desktop maps to a moderate nice value: the loop still gets the processor
// promptly when the machine is idle, but yields to a game in the foreground.
constexpr int NICE_NORMAL = 0;
constexpr int NICE_BELOW_NORMAL = 10;

class LinuxProcessTuning final : public ProcessTuning {
 public:
  void set_priority_class(PriorityClass priority) override {
    wanted_.store(priority);
    version_.fetch_add(1);
  }
  PriorityClass priority_class() const override { return wanted_.load(); }
  uint64_t priority_version() const override { return version_.load(); }

  void apply_priority_to_current_thread() override {
    const int nice_value = wanted_.load() == PriorityClass::below_normal ? NICE_BELOW_NORMAL : NICE_NORMAL;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, nice_value);
  }

  bool begin_timer_resolution(int) override { return true; }
  bool end_timer_resolution(int) override { return true; }

 private:
  std::atomic<PriorityClass> wanted_{PriorityClass::normal};
  std::atomic<uint64_t> version_{0};
};

}  // namespace

std::shared_ptr<ProcessTuning> make_process_tuning() { return std::make_shared<LinuxProcessTuning>(); }

void set_current_thread_name(const char* name) {
  std::string cut(name, strnlen(name, 15));
  (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace brilvane
