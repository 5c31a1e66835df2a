/*
 * Paints on a test X server and changes its RandR setup, recording what it creates so that the
 * destructor can remove it. connect() is the way to get an object; fill() then draws into one
 * window that covers the screen, while add_monitor() and set_first_output_edid() work on the
 * server's own state. paint_edge_picture() draws through fill() the picture whose colour
 * edge_picture_colour() computes for a single pixel, so the two must keep the same geometry.
 */
#include "support/x11_test_screen.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

#include <sys/uio.h>

#include <xcb/randr.h>
#include <xcb/xcbext.h>

namespace brilvane::testing {

namespace {

constexpr Rgb kTop{220, 20, 30};
constexpr Rgb kBottom{10, 40, 230};
constexpr Rgb kLeft{20, 210, 40};
constexpr Rgb kRight{240, 220, 10};
constexpr Rgb kInside{50, 60, 70};

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (reply) atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

std::unique_ptr<X11TestScreen> X11TestScreen::connect() {
  if (!std::getenv("DISPLAY")) return nullptr;
  // A server started just before may not accept clients yet: try for up to two seconds, once
  // per process; after that a missing server is reported at once.
  static bool gave_up = false;
  xcb_connection_t* connection = nullptr;
  // 100 tries with a pause of 20 ms after each failure make up the two seconds. A failed
  // connection is released and set back to null, so a non-null pointer after the loop means a
  // working one.
  for (int attempt = 0; attempt < (gave_up ? 1 : 100); ++attempt) {
    connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) break;
    xcb_disconnect(connection);
    connection = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!connection) {
    gave_up = true;
    return nullptr;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // Tells the server which RandR version this client speaks before any other RandR request;
  // monitor requests need at least 1.5. The reply is waited for and dropped.
  std::free(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 6), nullptr));
  return std::unique_ptr<X11TestScreen>(new X11TestScreen(connection, screen));
}

X11TestScreen::X11TestScreen(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {}

// Monitors and output properties belong to the server and would outlive this connection, so they
// are deleted by request. The sync makes sure the server has done it before the connection closes.
X11TestScreen::~X11TestScreen() {
  for (xcb_atom_t monitor : monitors_) xcb_randr_delete_monitor(connection_, screen_->root, monitor);
  if (edid_output_) xcb_randr_delete_output_property(connection_, edid_output_, intern(connection_, "EDID"));
  if (window_) xcb_destroy_window(connection_, window_);
  sync();
  xcb_disconnect(connection_);
}

// The size is the one the server reported when the connection was made; a later change of the
// screen does not show here.
MonitorRect X11TestScreen::screen() const {
  return MonitorRect{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
}

void X11TestScreen::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

void X11TestScreen::fill(const MonitorRect& rect, Rgb colour) {
  if (!window_) {
    window_ = xcb_generate_id(connection_);
    // The values follow the order of the mask bits: background pixel, then override-redirect,
    // which keeps a window manager from framing or moving the window.
    const uint32_t values[] = {screen_->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, screen_->width_in_pixels,
                      screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
  }
  // Packs the colour as 0xRRGGBB, for a visual with 8 bits per channel in that order: kTop {220,
  // 20, 30} becomes 0xDC141E.
  const uint32_t pixel = (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
  xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
  const xcb_rectangle_t area{static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top),
                             static_cast<uint16_t>(rect.width), static_cast<uint16_t>(rect.height)};
  xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &area);
  sync();
}

// libxcb-randr of Debian 12 frames SetMonitor wrongly, so the request is built by hand.
bool X11TestScreen::add_monitor(const std::string& name, const MonitorRect& rect, bool primary) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (!randr || !randr->present) return false;
  const xcb_atom_t atom = intern(connection_, name);
  // Bytes that are not set below stay zero on purpose: byte 13 says the monitor is not automatic,
  // and bytes 14 and 15 say that no outputs follow.
  uint8_t request[32] = {};
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(request + at, &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(request + at, &v, 4); };
  request[0] = randr->major_opcode;
  request[1] = XCB_RANDR_SET_MONITOR;
  // The request's length in 4-byte units: 8 units are the 32 bytes of the buffer.
  put16(2, 8);
  put32(4, screen_->root);
  put32(8, atom);
  request[12] = primary ? 1 : 0;
  put16(16, static_cast<uint16_t>(rect.left));
  put16(18, static_cast<uint16_t>(rect.top));
  put16(20, static_cast<uint16_t>(rect.width));
  put16(22, static_cast<uint16_t>(rect.height));
  // The physical size in millimetres, taken as a quarter of the pixels: 1920 pixels become 480 mm.
  put32(24, static_cast<uint32_t>(rect.width / 4));
  put32(28, static_cast<uint32_t>(rect.height / 4));
  // XCB uses the two entries before the one it is handed for itself, so the request sits in the
  // third and parts + 2 is passed.
  iovec parts[3] = {{}, {}, {request, sizeof request}};
  xcb_protocol_request_t info{1, nullptr, 0, 1};
  // Raw means XCB sends the bytes without filling in opcode and length, which is why both are set
  // above. Checked makes a refusal come back through xcb_request_check instead of the event queue.
  const unsigned sequence = xcb_send_request(connection_, XCB_REQUEST_RAW | XCB_REQUEST_CHECKED, parts + 2, &info);
  xcb_generic_error_t* error = xcb_request_check(connection_, xcb_void_cookie_t{sequence});
  std::free(error);
  if (error) return false;
  monitors_.push_back(atom);
  return true;
}

std::string X11TestScreen::set_first_output_edid(const std::vector<uint8_t>& edid) {
  xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
      connection_, xcb_randr_get_screen_resources_current(connection_, screen_->root), nullptr);
  if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources) == 0) {
    std::free(resources);
    return {};
  }
  // The list lies inside the reply, so the id is copied out before the reply is freed. Keeping it
  // in edid_output_ lets the destructor delete the property.
  edid_output_ = xcb_randr_get_screen_resources_current_outputs(resources)[0];
  std::free(resources);
  xcb_randr_change_output_property(connection_, edid_output_, intern(connection_, "EDID"), XCB_ATOM_INTEGER, 8,
                                   XCB_PROP_MODE_REPLACE, static_cast<uint32_t>(edid.size()), edid.data());
  xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
      connection_, xcb_randr_get_output_info(connection_, edid_output_, XCB_CURRENT_TIME), nullptr);
  std::string name;
  if (info)
    name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                static_cast<size_t>(xcb_randr_get_output_info_name_length(info)));
  std::free(info);
  sync();
  return name;
}

// Top and bottom are tested first, so they own the corners. At 1920 x 1080 the bands are 108 high
// and 192 wide: rows 0 to 107 are kTop, rows from 972 on kBottom, and between them columns from
// 1728 on are kRight.
Rgb edge_picture_colour(int x, int y, int width, int height) {
  const int band_h = height / 10;
  const int band_w = width / 10;
  if (y < band_h) return kTop;
  if (y >= height - band_h) return kBottom;
  if (x < band_w) return kLeft;
  if (x >= width - band_w) return kRight;
  return kInside;
}

void paint_edge_picture(X11TestScreen& screen) {
  const MonitorRect s = screen.screen();
  const int band_h = s.height / 10;
  const int band_w = s.width / 10;
  screen.fill(s, kInside);
  screen.fill({0, 0, s.width, band_h}, kTop);
  screen.fill({0, s.height - band_h, s.width, band_h}, kBottom);
  // The side bands fit between the other two: at a height of 1080 they start at row 108 and are
  // 864 high, ending where the bottom band begins at 972.
  screen.fill({0, band_h, band_w, s.height - 2 * band_h}, kLeft);
  screen.fill({s.width - band_w, band_h, band_w, s.height - 2 * band_h}, kRight);
}

}  // namespace brilvane::testing
