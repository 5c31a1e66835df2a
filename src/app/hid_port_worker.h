#pragma once
// One sender thread per HID route: a queue of one-shot tasks and a repeating latest-task slot.
//
// The output loop hands work over without waiting for a device write; the worker's thread
// ("hid-port-" + role) writes each task's packets on its endpoint, holding `io_lock` (when given)
// around each packet so its writes never interleave with other users of the same transport.
// All public operations may be called from any thread; callbacks run on the worker's thread.
//
// This is the least the controller core needs: priority tasks first, the latest task every
// `interval_s`, a pause of `packet_interval_s` between packets, clear generations so that a clear
// never brings dropped work back, and a failed write that drops the endpoint and reports the error.
// Packet-level interleaving, gates and burst limits of the full sender are not here yet.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/timed_thread.h"
#include "models/device.h"
#include "transport/hid_transport.h"
#include "utils/json_convert.h"

namespace brilvane {

// One unit of HID output: packets written in order, with their labels and timing.
struct HIDPayloadTask {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<std::string> packet_labels;
  double interval_s = 0.0;         // repeat period while held as the latest task
  double packet_interval_s = 0.0;  // pause after each packet
  std::string label = "frame";
  std::string trace_tag;           // empty: no trace line after sending
  Json trace_fields = Json::object();
};
using HIDPayloadTaskPtr = std::shared_ptr<const HIDPayloadTask>;

using HIDSentCallback = std::function<void(const std::string& role, const HIDPayloadTask& task, double gap_ms,
                                           double total_ms, const std::vector<double>& packet_ms)>;
using HIDErrorCallback = std::function<void(const std::string& role, const std::exception& error)>;

struct HIDPortWorkerOptions {
  HIDSentCallback on_sent;
  HIDErrorCallback on_error;
  std::recursive_timed_mutex* io_lock = nullptr;  // not owned; must outlive the worker
  std::function<void()> on_pass;                   // runs on the sender thread before each pass
  std::shared_ptr<Clock> clock;                    // none: the steady clock
  double join_timeout_s = 1.0;
};

class HIDPortWorker {
 public:
  using Options = HIDPortWorkerOptions;


  explicit HIDPortWorker(std::string role, Options options = {});
  ~HIDPortWorker();
  HIDPortWorker(const HIDPortWorker&) = delete;
  HIDPortWorker& operator=(const HIDPortWorker&) = delete;

  void start();
  // Stops the sender (waits at most join_timeout_s; a thread still busy is kept and joined later,
  // and its run generation is stale so it sends nothing more). With `disconnect` the endpoint's
  // transport is closed too.
  void stop(bool disconnect = false);

  void set_endpoint(std::shared_ptr<HIDTransport> transport, std::shared_ptr<const Device> device);
  void clear_endpoint(bool disconnect = false);
  void clear_pending();
  void clear_latest();
  bool has_pending_or_busy() const;
  void submit_latest(HIDPayloadTaskPtr task);
  void enqueue_priority(HIDPayloadTaskPtr task);

  // Inspection for the controller's diagnostics and tests.
  HIDPayloadTaskPtr latest_task() const;
  std::vector<HIDPayloadTaskPtr> queued_tasks() const;
  bool is_running() const;

  const std::string role;

 private:
  struct Pick {
    HIDPayloadTaskPtr task;
    std::shared_ptr<HIDTransport> transport;
    uint64_t generation = 0;
  };
  void _run(uint64_t run_generation);
  Pick pick_task(double now);
  void send_task(const Pick& pick);
  void reset_work_locked();
  void wake();

  Options options_;
  std::shared_ptr<Clock> clock_;
  mutable std::mutex _lock;
  std::condition_variable wake_cv_;
  bool wake_flag_ = false;
  std::atomic<bool> _running{false};
  std::atomic<uint64_t> run_generation_{0};
  TimedThread _thread;
  std::vector<TimedThread> retired_threads_;

  std::shared_ptr<HIDTransport> _transport;
  std::shared_ptr<const Device> _device;
  std::deque<HIDPayloadTaskPtr> _priority_queue;
  HIDPayloadTaskPtr _latest_task;
  double _next_due_ts = 0.0;
  double _last_send_ts = 0.0;
  bool _busy = false;
  uint64_t _clear_generation = 0;
};

}  // namespace brilvane
