#pragma once
// Turning the event loop of a test's application until a condition holds or for a while.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

}  // namespace brilvane::test
