#pragma once
// Switching the output on from the window without waiting for a device discovery on the GUI
// thread. AppController::start first discovers the devices when nothing is routed, which can take
// seconds (HID identification, an OpenRGB server being started); here that discovery runs on a
// worker thread and the start itself follows on the GUI thread, queued, once it is done.
//
// Threads: everything but the discovery runs on the GUI thread (the thread of the context object
// given to start()); the worker thread runs only AppController::discover_devices, which any thread
// may call. The worker is joined when its result is applied, by wait() and by the destructor; the
// owner calls wait() before the controller goes.
#include <QObject>
#include <functional>
#include <thread>

namespace brilvane {

class AppController;

class OutputStarter {
 public:
  OutputStarter() = default;
  ~OutputStarter();
  OutputStarter(const OutputStarter&) = delete;
  OutputStarter& operator=(const OutputStarter&) = delete;

  // Starts the controller's output. When no discovery is needed it starts at once. Otherwise the
  // discovery runs on the worker and, back on `context`'s thread, the output starts (without a
  // second discovery) if `still_wanted()` holds then: the user may have switched the output off
  // meanwhile. A failed discovery still starts the output, as the controller's own start does. A
  // request made while a discovery runs replaces only the check made when it ends. Returns at
  // once. `context` and `controller` must outlive the discovery (see wait()).
  void start(QObject* context, AppController& controller, std::function<bool()> still_wanted);

  // True from a start() that needs a discovery until its result is applied.
  bool discovering() const { return discovering_; }

  // Waits for a discovery in flight. The start queued after it is dropped with `context`, so an
  // owner that waits and then destroys the context never sees it run.
  void wait();

 private:
  void finish(AppController& controller);

  std::thread worker_;
  bool discovering_ = false;
  std::function<bool()> still_wanted_;
};

}  // namespace brilvane
