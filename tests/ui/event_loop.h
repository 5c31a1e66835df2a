#pragma once
// Turning the event loop of a test's application until a condition holds or for a while.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace brilvane::test {

// Runs the event loop for `milliseconds`, or until `done` holds.
template <class Done>
bool process_until(int milliseconds, Done done) {
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(milliseconds);
  while (limit.isActive()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
  }
  return done();
}

inline void process_for(int milliseconds) {
  process_until(milliseconds, [] { return false; });
}

// Runs the event loop until every call queued to this thread before now has run (queued calls,
// and timers of no delay, run in the order they were posted), or `milliseconds` have passed; true
// once they have.
inline bool process_queued_calls(int milliseconds = 30000) {
  const auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return process_until(milliseconds, [&reached] { return *reached; });
}

}  // namespace brilvane::test
