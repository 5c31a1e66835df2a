#pragma once
// A plain X client for tests under the test script's Xvfb: connects to $DISPLAY (or a display it is
// given), can wait until the server has processed everything it sent, and types keys through XTest.
#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace brilvane::testing {

class X11Client {
 public:
  X11Client();  // not connected when DISPLAY is unset or the server is unreachable
  // Connects to the named display (":<number>"); not connected when it is empty or unreachable.
  explicit X11Client(const std::string& display);
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool connected() const { return handle_ != nullptr; }
  xcb_connection_t* handle() const { return handle_; }
  xcb_window_t root() const { return root_; }

  // Every request sent so far has been processed, and every event it caused has been read.
  void sync() const;

  // XTest key events for the key producing `keysym`; false when no key produces it.
  bool key(uint32_t keysym, bool down) const;
  // Presses the keys in order, releases them in reverse order, then syncs.
  bool type_combo(std::initializer_list<uint32_t> keysyms) const;
  // Asks `window` to close the way a window manager's close button does (a WM_DELETE_WINDOW
  // message), then syncs.
  void request_close(xcb_window_t window) const;
  // Whether some client owns the named selection (a window manager's "WM_S0", a tray's
  // "_NET_SYSTEM_TRAY_S0").
  bool selection_owned(const char* selection) const;
  // The atom of that name, interned when new.
  xcb_atom_t atom(const char* name) const;
  // A list of CARDINALs on `window` (such as _NET_FRAME_EXTENTS: left, right, top, bottom); empty
  // when the property is not set.
  std::vector<uint32_t> cardinals(xcb_window_t window, const char* name) const;
  // The state a window manager gave `window` in its WM_STATE property (1 normal, 3 iconic, 0
  // withdrawn); none while no window manager has taken the window.
  std::optional<uint32_t> wm_state(xcb_window_t window) const;
  // The window's area in root coordinates: x, y, width, height; empty when the window is gone.
  std::vector<int> root_geometry(xcb_window_t window) const;
  // The window a WINDOW property of `window` names (such as WM_TRANSIENT_FOR), or XCB_NONE.
  xcb_window_t window_property(xcb_window_t window, const char* name) const;
  // The root's children from the lowest to the highest: the top-level windows as they are stacked.
  std::vector<xcb_window_t> stacking() const;
  // The root's child that holds `window`: the frame a window manager put it in, or the window
  // itself when it has none; XCB_NONE when it is gone.
  xcb_window_t top_level(xcb_window_t window) const;
  // Waits, at most `limit_ms`, until the window manager has handled every event the server gave it
  // before this call (a user's click among them): it answers a frame-extents request for a new
  // window of this client's, which it reads after them.
  bool window_manager_caught_up(int limit_ms) const;

 private:

  xcb_connection_t* handle_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace brilvane::testing
