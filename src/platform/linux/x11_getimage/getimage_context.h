#pragma once
// The plain capture path on X11: a private connection per context, plain GetImage requests of
// the root window, pixels handed on as tightly packed BGRA rows whatever the server's row stride.
// Entry 0 of the monitor list is the whole screen, then the RandR monitors.
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x11_connection.h"
#include "platform/screen_capture.h"

namespace brilvane {

class X11GetImageContext : public ScreenGrabContext {
 public:
  // Opens the connection for the calling thread; throws CaptureFailure.
  X11GetImageContext();
  ~X11GetImageContext() override;

  std::vector<MonitorRect> monitors() override;
  Screenshot grab(const MonitorRect& monitor) override;
  // Ends the connection; safe from any thread (it waits for a grab under way to finish).
  void close() override;

 private:
  std::mutex mutex_;  // guards connection_ and monitors_
  std::unique_ptr<X11Connection> connection_;
  std::optional<std::vector<MonitorRect>> monitors_;
  const std::thread::id owner_;
};

}  // namespace brilvane
