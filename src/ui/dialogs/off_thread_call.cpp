#include "ui/dialogs/off_thread_call.h"

#include <QMetaObject>
#include <exception>
#include <stdexcept>
#include <utility>

#include "ui/widgets/event_guard.h"

namespace brilvane {

OffThreadCall::OffThreadCall(QObject* receiver) : receiver_(receiver) {}

OffThreadCall::~OffThreadCall() { wait(); }

void OffThreadCall::wait() {
  if (worker_.joinable()) worker_.join();
}

void OffThreadCall::start(std::function<Json()> call, std::function<void(const Outcome&)> done) {
  if (busy_) throw std::logic_error("a call is still running");
  wait();  // the previous worker has handed its outcome over and is at its end
  busy_ = true;
  worker_ = std::thread([this, call = std::move(call), done = std::move(done)]() mutable {
    Outcome outcome;
    try {
      outcome.result = call();
    } catch (const std::exception& error) {
      outcome.error = QString::fromUtf8(error.what());
    } catch (...) {
      outcome.error = QStringLiteral("unknown error");
    }
    // Queued to the receiver's thread; Qt drops the call when the receiver is destroyed first.
    QMetaObject::invokeMethod(
        receiver_,
        [this, done = std::move(done), outcome = std::move(outcome)] {
          busy_ = false;
          run_guarded("off-thread call outcome", [&] { done(outcome); });
        },
        Qt::QueuedConnection);
  });
}

}  // namespace brilvane
