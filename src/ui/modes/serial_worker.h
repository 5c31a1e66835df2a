#pragma once
// One worker thread for the window's slow controller calls (a device discovery can take seconds
// when an OpenRGB server program is started; the environment check waits for a connection). The
// jobs run one after another on the worker, in the order they were posted, so no two overlap and
// the GUI thread never waits for one. What a job returns is its result step, which runs on the GUI
// thread, queued through the context object; an exception a job throws is carried there and
// thrown again inside the delivery, which the owner's guard reports.
//
// Threads: `post`, `finish` and `busy` are for the GUI thread; the jobs run on the worker.
// Lifetime: `finish` (also run by the destructor) drops the jobs not yet begun, waits for the one
// running, joins the thread and drops every result step not yet run, so nothing a job started
// outlives the owner's call of `finish`. Call it before the objects the jobs use go away.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace brilvane {

class SerialWorker {
 public:
  using ResultStep = std::function<void()>;  // GUI thread
  using Job = std::function<ResultStep()>;   // worker thread; may return an empty step
  // Runs a result step on the GUI thread; `what` names the job (the owner's guard reports it).
  using Deliver = std::function<void(const char* what, const ResultStep& step)>;

  SerialWorker(QObject* context, Deliver deliver);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues a job; after `finish` it is dropped.
  void post(const char* what, Job job);
  // True from a post until the last posted job's result step has run (or was dropped).
  bool busy() const { return outstanding_ > 0; }
  void finish();

 private:
  struct Entry {
    const char* what;
    Job job;
  };
  void run();

  QObject* context_;
  Deliver deliver_;
  // Shared with the queued deliveries: false once `finish` ran, so late result steps are dropped.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  int outstanding_ = 0;  // GUI thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brilvane
