#pragma once
// A window manager that a test drives by hand, for an order of events the installed one (icewm)
// never gives: a restore that maps the window first and reports it no longer iconic only later,
// as a window manager does that is held up between the two steps. It takes over the root window of
// an X server of the test's own, draws no frames, maps and configures every window as it asks,
// and keeps a window that asks to start iconic unmapped with WM_STATE Iconic. Its events are
// handled on a thread of its own, which ends with the object; the steps may be called from any
// thread.
#include <xcb/xcb.h>

#include <atomic>
#include <string>
#include <thread>

namespace brilvane::testing {

class HandDrivenWindowManager {
 public:
  explicit HandDrivenWindowManager(const std::string& display);
  ~HandDrivenWindowManager();
  HandDrivenWindowManager(const HandDrivenWindowManager&) = delete;
  HandDrivenWindowManager& operator=(const HandDrivenWindowManager&) = delete;

  // Why it could not take over the display (no server, or another window manager holds it), or "".
  const std::string& unavailable() const { return unavailable_; }

  // A restore's first step: the iconic `window` is placed with its top-left corner at (x, y) and
  // mapped; its WM_STATE stays Iconic.
  void map_keeping_iconic(xcb_window_t window, int x, int y);
  // A restore's second step: WM_STATE Normal.
  void report_normal(xcb_window_t window);

 private:
  void handle_events();
  void handle(const xcb_generic_event_t& event);
  void set_state(xcb_window_t window, uint32_t state);
  bool asks_to_start_iconic(xcb_window_t window);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
  std::string unavailable_;
  std::atomic<bool> stop_{false};
  std::thread events_;
};

}  // namespace brilvane::testing
