#pragma once
// Runs one blocking call at a time on a worker thread and hands its outcome back to the thread of a
// receiver object through that thread's event loop, so a slow peer (a controller that does not
// answer takes seconds per write) never stalls the window. Calls never overlap: starting one while
// another runs is refused. The outcome reaches the receiver queued, never directly, and is dropped
// when the receiver is gone by then.
//
// Threads: construct, start and destroy on the receiver's thread. The call runs on the worker; no
// exception leaves it (an error becomes the outcome's message), nor the handler of the outcome
// (logged as "[ui] ..."). The destructor waits for a running call; its owner must be destroyed
// before the receiver's QObject part (a member of the receiver is).
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <thread>

#include "utils/json_convert.h"

namespace brilvane {

class OffThreadCall {
 public:
  struct Outcome {
    std::optional<Json> result;  // none: the call failed
    QString error;               // the failure's message
  };

  explicit OffThreadCall(QObject* receiver);
  ~OffThreadCall();
  OffThreadCall(const OffThreadCall&) = delete;
  OffThreadCall& operator=(const OffThreadCall&) = delete;

  // True from start until `done` runs.
  bool busy() const { return busy_; }
  // Waits for a running call; its outcome is still handed over through the event loop (and dropped
  // when the receiver is gone by then).
  void wait();
  // Runs `call` on the worker and then `done` with its outcome on the receiver's thread. Throws
  // std::logic_error while a call is busy.
  void start(std::function<Json()> call, std::function<void(const Outcome&)> done);

 private:
  QObject* const receiver_;
  std::thread worker_;
  bool busy_ = false;
};

}  // namespace brilvane
