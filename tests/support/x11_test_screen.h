#pragma once
// A client of the test X server that paints known pictures on the screen, adds RandR monitors
// and sets an output's EDID, undoing all of it when it ends.
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "models/frames.h"
#include "platform/screen_capture.h"

namespace brilvane::testing {

class X11TestScreen {
 public:
  // Null when DISPLAY is unset or its server cannot be reached (the first call waits up to two
  // seconds for a server that is still starting).
  static std::unique_ptr<X11TestScreen> connect();
  ~X11TestScreen();

  MonitorRect screen() const;
  // Paints a rectangle of the covering window (created at first use) and waits until the server
  // has drawn it.
  void fill(const MonitorRect& rect, Rgb colour);
  // Adds a RandR monitor without outputs; false when the server refuses.
  bool add_monitor(const std::string& name, const MonitorRect& rect, bool primary);
  // Sets the EDID property of the first RandR output; returns that output's name.
  std::string set_first_output_edid(const std::vector<uint8_t>& edid);
  void sync();

 private:
  X11TestScreen(xcb_connection_t* connection, xcb_screen_t* screen);
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::vector<xcb_atom_t> monitors_;
  uint32_t edid_output_ = 0;
};

// The picture of the capture tests on a width x height screen: a band of 10 % of the height at
// the top (red) and bottom (blue), 10 % of the width at the left (green) and right (yellow)
// between them, grey inside.
Rgb edge_picture_colour(int x, int y, int width, int height);
void paint_edge_picture(X11TestScreen& screen);

}  // namespace brilvane::testing
