#pragma once
// One worker thread for the window's slow controller calls (a device discovery can take seconds
// when an OpenRGB server program is started; the environment check waits for a connection). The
// jobs run one after another on the worker, in the order they were posted, so no two overlap and
// the GUI thread never waits for one. What a job returns is its result step, which runs on the GUI
// thread, queued through the context object; an exception a job throws is carried there and
// thrown again inside the delivery, which the owner's guard reports.
//
// Threads: `post`, `finish` and `busy` are for the GUI thread; the jobs run on the worker.
// Lifetime: `finish` (also run by the destructor) drops the jobs not yet begun and every result
// step not yet run, and waits for the job under way until its deadline. A job that has returned
// by then is all the thread had to do: it is joined, and nothing a job started outlives the call.
// A job still inside a call that does not return (a library opening a FIFO) is left to the
// process' end (utils/left_to_process_end.h): it delivers nothing more, and what it uses must
// then live as long as the process. Call `finish` before the objects the jobs use go away.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace brilvane {

// How long the quit waits for a job under way on the window's workers, all of them together.
inline constexpr std::chrono::seconds SERIAL_WORKER_FINISH_BOUND{2};

class SerialWorker {
 public:
  using ResultStep = std::function<void()>;  // GUI thread
  using Job = std::function<ResultStep()>;   // worker thread; may return an empty step
  // Runs a result step on the GUI thread; `what` names the job (the owner's guard reports it).
  using Deliver = std::function<void(const char* what, const ResultStep& step)>;
  using Deadline = std::chrono::steady_clock::time_point;

  SerialWorker(QObject* context, Deliver deliver);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues a job; after `finish` it is dropped.
  void post(const char* what, Job job);
  // True from a post until the last posted job's result step has run (or was dropped).
  bool busy() const { return outstanding_ > 0; }
  // Waits for the job under way until `deadline`; SERIAL_WORKER_FINISH_BOUND from now without one.
  void finish(Deadline deadline);
  void finish() { finish(std::chrono::steady_clock::now() + SERIAL_WORKER_FINISH_BOUND); }

 private:
  struct Entry {
    const char* what;
    Job job;
  };
  // What the thread uses: shared with it, so a thread left to the process' end never touches the
  // worker object, which may be gone.
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended_changed;
    std::deque<Entry> entries;
    bool stopping = false;
    bool ended = false;             // the thread has run its last step
    bool left = false;              // given up on: it posts no result
    const char* running = nullptr;  // the job under way
  };
  void run(Queue& queue);

  QObject* context_;
  Deliver deliver_;
  // Shared with the queued deliveries: false once `finish` ran, so late result steps are dropped.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  int outstanding_ = 0;  // GUI thread only
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  std::thread thread_;
};

}  // namespace brilvane
