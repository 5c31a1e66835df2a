/*
 * Captures rectangles of the root window with plain image requests over a connection that each
 * context owns. The constructor rejects screens whose pixel layout the callers could not read, so
 * grab passes the server's bytes on unconverted. The context's own mutex protects the connection
 * against close, and a process-wide mutex, taken second, runs the requests of all contexts one
 * after another.
 */
#include "platform/linux/x11_getimage/getimage_context.h"

#include <cstdlib>

#include "platform/linux/randr/randr_monitors.h"

namespace brilvane {

namespace {

// Plain grabs and first monitor readings of every context run one at a time.
std::mutex& grab_serialiser() {
  static std::mutex serialiser;
  return serialiser;
}

}  // namespace

X11GetImageContext::X11GetImageContext()
    : connection_(std::make_unique<X11Connection>()), owner_(std::this_thread::get_id()) {
  if (!connection_->root_pixels_are_bgrx32())
    throw CaptureFailure("UnsupportedFormat", "the screen's pixels are not 32-bit blue-green-red");
}

X11GetImageContext::~X11GetImageContext() { close(); }

std::vector<MonitorRect> X11GetImageContext::monitors() {
  std::lock_guard lock(mutex_);
  // The cached list is looked at before the connection, so a list that was read once is still
  // returned after close, and later monitor changes do not alter it.
  if (monitors_) return *monitors_;
  if (!connection_) throw CaptureFailure("ContextClosed", "the capture context is closed");
  std::lock_guard serial(grab_serialiser());
  std::vector<MonitorRect> list{connection_->screen_rect()};
  for (const MonitorRect& rect : display_rects(*connection_)) list.push_back(rect);
  monitors_ = list;
  return list;
}

Screenshot X11GetImageContext::grab(const MonitorRect& monitor) {
  // The owner is const and needs no lock. Only grab is tied to the creating thread; monitors and
  // close are not.
  if (std::this_thread::get_id() != owner_)
    throw CaptureFailure("WrongThread", "the capture context belongs to another thread");
  std::lock_guard lock(mutex_);
  if (!connection_) throw CaptureFailure("ContextClosed", "the capture context is closed");
  if (monitor.width <= 0 || monitor.height <= 0 || monitor.width > 0x7FFF || monitor.height > 0x7FFF)
    throw CaptureFailure("BadRectangle", "the monitor rectangle is empty or too large");
  std::lock_guard serial(grab_serialiser());
  xcb_connection_t* c = connection_->get();
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<int16_t>(monitor.left),
                    static_cast<int16_t>(monitor.top), static_cast<uint16_t>(monitor.width),
                    static_cast<uint16_t>(monitor.height), ~0u),
      &error));
  XcbReply<xcb_generic_error_t> error_holder(error);
  if (!reply) {
    connection_->check_alive();
    throw CaptureFailure("GetImageError", "the screen image request failed (X error " +
                                              std::to_string(error ? error->error_code : 0) + ")");
  }
  const size_t data_length = static_cast<size_t>(xcb_get_image_data_length(reply.get()));
  // The row stride is derived from the reply: 8294400 bytes for 1920x1080 give 7680 bytes a row,
  // exactly 1920 * 4. A larger result means padded rows, a smaller one a short image. The height
  // check above rules out a division by zero.
  const size_t server_row = data_length / static_cast<size_t>(monitor.height);
  if (server_row < static_cast<size_t>(monitor.width) * 4)
    throw CaptureFailure("GetImageError", "the screen image is shorter than asked");
  // The reply is handed on as it came, with the server's row stride: copying the rows of a
  // full screen would cost several times the request itself.
  const uint8_t* pixels = xcb_get_image_data(reply.get());
  // The pixel pointer lies inside the reply block, so ownership of the whole block moves into the
  // screenshot's storage, which frees it with its last holder.
  std::shared_ptr<const void> storage(reply.release(), [](const void* block) { std::free(const_cast<void*>(block)); });
  return Screenshot{monitor.width, monitor.height, server_row, pixels, std::move(storage)};
}

void X11GetImageContext::close() {
  std::unique_ptr<X11Connection> connection;
  {
    // Waits for a running grab, then takes the connection out. It is closed after the lock is
    // released, and a second close finds nothing to do.
    std::lock_guard lock(mutex_);
    connection = std::move(connection_);
  }
}

}  // namespace brilvane
