#pragma once
// An owned connection to the X server named by DISPLAY, with the default screen's root window.
// One connection serves one thread at a time; it is closed when the object ends.
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "platform/screen_capture.h"

namespace brilvane {

class X11Connection {
 public:
  // Throws CaptureFailure ("XcbConnectError") when no X server can be reached.
  X11Connection();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }
  // The whole screen, from (0, 0).
  MonitorRect screen_rect() const;
  // True when root-window images come as 32-bit pixels with bytes blue, green, red, unused.
  bool root_pixels_are_bgrx32() const;
  // Throws CaptureFailure ("XcbConnectionLost") when the connection has failed.
  void check_alive() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

// Frees an xcb reply or error when it goes out of scope.
struct FreeDeleter {
  void operator()(void* pointer) const;
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace brilvane
