/*
 * Acts as the window manager of one X display, answering map and configure requests on a thread of
 * its own. The constructor connects, claims the root window, looks up WM_STATE and only then
 * starts the thread, which runs until the destructor sets stop_. If connecting or claiming fails,
 * no thread starts and unavailable() gives the reason, so a test checks that before it calls the
 * restore steps. Those steps share the xcb connection with the event thread, which xcb permits.
 */
#include "support/hand_driven_window_manager.h"

#include <poll.h>

#include <cstdlib>
#include <vector>

namespace brilvane::testing {
namespace {

constexpr uint32_t NORMAL_STATE = 1;
constexpr uint32_t ICONIC_STATE = 3;
constexpr uint32_t STATE_HINT = 1u << 1;  // WM_HINTS flags: initial_state is given

}  // namespace

HandDrivenWindowManager::HandDrivenWindowManager(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for, and
  // the destructor still disconnects it.
  if (xcb_connection_has_error(connection_)) {
    unavailable_ = "cannot connect to " + display;
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The X server lets only one client select substructure redirect on a root window. The checked
  // request waits for the server's answer here; unchecked, the refusal would arrive later as an
  // event.
  if (xcb_generic_error_t* error =
          xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    unavailable_ = "another window manager holds " + display;
    return;
  }
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 8, "WM_STATE"), nullptr);
  if (atom) wm_state_ = atom->atom;
  std::free(atom);
  events_ = std::thread([this] { handle_events(); });
}

HandDrivenWindowManager::~HandDrivenWindowManager() {
  stop_ = true;
  // Joined before disconnecting, because the thread uses the connection until its loop ends.
  if (events_.joinable()) events_.join();
  if (connection_) xcb_disconnect(connection_);
}

void HandDrivenWindowManager::map_keeping_iconic(xcb_window_t window, int x, int y) {
  const uint32_t place[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  // The redirect does not apply to the client that holds it, so this maps the window directly and
  // causes no map request. handle() therefore does not set WM_STATE to Normal, and the window
  // stays Iconic until report_normal().
  xcb_map_window(connection_, window);
  xcb_flush(connection_);
}

void HandDrivenWindowManager::report_normal(xcb_window_t window) {
  set_state(window, NORMAL_STATE);
  xcb_flush(connection_);
}

void HandDrivenWindowManager::handle_events() {
  while (!stop_) {
    // The 50 ms timeout bounds how long an idle thread takes to notice stop_.
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&readable, 1, 50);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      handle(*event);
      std::free(event);
    }
    xcb_flush(connection_);
  }
}

void HandDrivenWindowManager::handle(const xcb_generic_event_t& event) {
  // The top bit marks events sent by another client with SendEvent; masking it off treats them
  // like the server's own.
  switch (event.response_type & ~0x80) {
    case XCB_MAP_REQUEST: {
      const auto& request = reinterpret_cast<const xcb_map_request_event_t&>(event);
      if (asks_to_start_iconic(request.window)) {
        set_state(request.window, ICONIC_STATE);
      } else {
        xcb_map_window(connection_, request.window);
        set_state(request.window, NORMAL_STATE);
      }
      break;
    }
    case XCB_CONFIGURE_REQUEST: {
      // Granted as asked, in the order the value mask lists the fields.
      const auto& request = reinterpret_cast<const xcb_configure_request_event_t&>(event);
      // The server expects one value for each bit set in the mask, from the lowest bit up, with no
      // gaps. A mask of X and WIDTH (1 | 4 = 5) sends just x and width, so the order of the add
      // calls matters.
      std::vector<uint32_t> values;
      const auto add = [&](uint16_t field, uint32_t value) {
        if (request.value_mask & field) values.push_back(value);
      };
      add(XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(request.x));
      add(XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(request.y));
      add(XCB_CONFIG_WINDOW_WIDTH, request.width);
      add(XCB_CONFIG_WINDOW_HEIGHT, request.height);
      add(XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width);
      add(XCB_CONFIG_WINDOW_SIBLING, request.sibling);
      add(XCB_CONFIG_WINDOW_STACK_MODE, request.stack_mode);
      xcb_configure_window(connection_, request.window, request.value_mask, values.data());
      break;
    }
    default: break;  // errors of requests for windows gone meanwhile, notifications
  }
}

void HandDrivenWindowManager::set_state(xcb_window_t window, uint32_t state) {
  // WM_STATE holds two 32-bit values, the state and the icon window; there is no icon window here.
  const uint32_t value[] = {state, XCB_WINDOW_NONE};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wm_state_, wm_state_, 32, 2, value);
}

bool HandDrivenWindowManager::asks_to_start_iconic(xcb_window_t window) {
  xcb_get_property_reply_t* hints = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
  bool iconic = false;
  // The length is in bytes: 12 cover the three fields up to initial_state. Flags of 2 with a third
  // field of 3 mean iconic. A missing or shorter property, or a window already gone, counts as not
  // iconic.
  if (hints && hints->format == 32 && xcb_get_property_value_length(hints) >= 12) {
    const auto* fields = static_cast<const uint32_t*>(xcb_get_property_value(hints));
    iconic = (fields[0] & STATE_HINT) && fields[2] == ICONIC_STATE;
  }
  std::free(hints);
  return iconic;
}

}  // namespace brilvane::testing
