#include "ui/modes/serial_worker.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <string>
#include <utility>

#include "utils/left_to_process_end.h"

namespace brilvane {

SerialWorker::SerialWorker(QObject* context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver)), thread_([this, queue = queue_] { run(*queue); }) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::post(const char* what, Job job) {
  if (!*open_) return;
  ++outstanding_;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->entries.push_back({what, std::move(job)});
  }
  queue_->wake.notify_one();
}

void SerialWorker::finish(Deadline deadline) {
  if (!*open_) return;
  *open_ = false;
  outstanding_ = 0;
  std::string stuck;
  {
    std::unique_lock lock(queue_->mutex);
    queue_->stopping = true;
    queue_->entries.clear();
    queue_->wake.notify_one();
    if (!queue_->ended_changed.wait_until(lock, deadline, [this] { return queue_->ended; })) {
      queue_->left = true;
      stuck = queue_->running ? queue_->running : "a job";
    }
  }
  if (stuck.empty()) thread_.join();
  else leave_to_process_end(std::move(thread_), "the window's work \"" + stuck + "\"");
}

// The thread's body. It reads the worker's members only while the worker waits for it in `finish`,
// or before: `context_` and `deliver_` are set before it starts and never change.
void SerialWorker::run(Queue& queue) {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(queue.mutex);
      queue.wake.wait(lock, [&queue] { return queue.stopping || !queue.entries.empty(); });
      if (queue.stopping) break;
      entry = std::move(queue.entries.front());
      queue.entries.pop_front();
      queue.running = entry.what;
    }
    ResultStep step;
    try {
      step = entry.job();
    } catch (...) {
      step = [error = std::current_exception()] { std::rethrow_exception(error); };
    }
    std::lock_guard lock(queue.mutex);
    queue.running = nullptr;
    // Posted under the lock: once `finish` has given up on this thread, nothing reaches the context.
    if (queue.left) return;
    // The delivery reads `open_` on the GUI thread only: `finish` may have run since the post.
    QMetaObject::invokeMethod(
        context_,
        [this, open = open_, what = entry.what, step = std::move(step)] {
          if (!*open) return;
          --outstanding_;
          if (step) deliver_(what, step);
        },
        Qt::QueuedConnection);
  }
  std::lock_guard lock(queue.mutex);
  queue.ended = true;
  queue.ended_changed.notify_all();
}

}  // namespace brilvane
