#include "ui/modes/output_start.h"

#include <QMetaObject>

#include "app/controller/app_controller.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {

OutputStarter::~OutputStarter() { wait(); }

void OutputStarter::wait() {
  if (worker_.joinable()) worker_.join();
}

void OutputStarter::start(QObject* context, AppController& controller, std::function<bool()> still_wanted) {
  still_wanted_ = std::move(still_wanted);
  if (discovering_) return;
  if (!controller.start_needs_discovery()) {
    controller.start(/*discover_when_idle=*/false);
    return;
  }
  wait();  // a finished worker whose result was applied already
  discovering_ = true;
  worker_ = std::thread([this, context, &controller] {
    // A failure here is the controller's to trace; the output starts all the same, and its loop
    // looks for missing routes again.
    run_guarded("output start discovery", [&controller] { controller.discover_devices(); });
    QMetaObject::invokeMethod(
        context, [this, &controller] { run_guarded("output start", [&] { finish(controller); }); },
        Qt::QueuedConnection);
  });
}

void OutputStarter::finish(AppController& controller) {
  wait();
  discovering_ = false;
  if (still_wanted_ && !still_wanted_()) return;
  controller.start(/*discover_when_idle=*/false);
}

}  // namespace brilvane
