#include "ui/modes/serial_worker.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <utility>

namespace brilvane {

SerialWorker::SerialWorker(QObject* context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver)), thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::post(const char* what, Job job) {
  if (!*open_) return;
  ++outstanding_;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({what, std::move(job)});
  }
  wake_.notify_one();
}

void SerialWorker::finish() {
  if (!*open_) return;
  *open_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  outstanding_ = 0;
}

void SerialWorker::run() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    ResultStep step;
    try {
      step = entry.job();
    } catch (...) {
      step = [error = std::current_exception()] { std::rethrow_exception(error); };
    }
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
}

}  // namespace brilvane
