/*
 * Opens the default X display and answers questions about its default screen from the setup data
 * that the server sends on connecting. The constructor either leaves a working connection with a
 * valid screen pointer or throws, so the other methods use both without checking them. A
 * connection can still fail later, which check_alive turns into a CaptureFailure.
 */
#include "platform/linux/x11_connection.h"

#include <cstdlib>
#include <mutex>

namespace brilvane {

void FreeDeleter::operator()(void* pointer) const { std::free(pointer); }

X11Connection::X11Connection() {
  int screen_number = 0;
  {
    // Connecting looks up the X authority file through libXau, which keeps the file's name in one
    // static buffer: two threads connecting at once (the output loop's capture and a diagnostic
    // capture test) would free and write it under each other.
    static std::mutex connect_mutex;
    std::lock_guard lock(connect_mutex);
    connection_ = xcb_connect(nullptr, &screen_number);
  }
  if (xcb_connection_has_error(connection_)) {
    // xcb_connect returns an object even when it fails, and that object must be disconnected too.
    // The destructor does not run when a constructor throws, so each failing path here cleans up
    // for itself.
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw CaptureFailure("XcbConnectError", "cannot open the X display");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw CaptureFailure("XcbConnectError", "the X display has no such screen");
  }
  screen_ = it.data;
}

X11Connection::~X11Connection() {
  if (connection_) xcb_disconnect(connection_);
}

MonitorRect X11Connection::screen_rect() const {
  return MonitorRect{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
}

bool X11Connection::root_pixels_are_bgrx32() const {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool format_ok = false;
  // Bits per pixel belong to the pixmap format of a depth, not to the depth: a root of depth 24
  // passes only if its format stores 32 bits per pixel.
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == screen_->root_depth) format_ok = it.data->bits_per_pixel == 32;
  if (!format_ok) return false;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem; xcb_depth_next(&depth))
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
      if (visual.data->visual_id == screen_->root_visual)
        return visual.data->red_mask == 0xFF0000 && visual.data->green_mask == 0x00FF00 &&
               visual.data->blue_mask == 0x0000FF;
  return false;
}

void X11Connection::check_alive() const {
  if (xcb_connection_has_error(connection_)) throw CaptureFailure("XcbConnectionLost", "the X connection has failed");
}

}  // namespace brilvane
