/*
 * Wraps one XCB connection for tests. The queries send a request, block on its reply, free it and
 * turn a missing one into an empty list, XCB_NONE, false or no value, so a vanished window is an
 * ordinary result. The methods that send events end with sync(), except key(), which leaves that
 * to its caller. They use handle_ unchecked, so connected() must be true before any of them is
 * called.
 */
#include "support/x11_client.h"

#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/linux/x11_hotkeys/keyboard_map.h"
#include "support/eventually.h"

namespace brilvane::testing {

X11Client::X11Client() : X11Client(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "") {}

X11Client::X11Client(const std::string& display) {
  if (display.empty()) return;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the error state has to be asked for, and
  // the failed object still needs xcb_disconnect. handle_ stays null then.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  handle_ = connection;
  // The iterator starts at the first screen, so root_ is that screen's root even if the display
  // name asks for another.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(handle_)).data->root;
}

X11Client::~X11Client() {
  if (handle_ != nullptr) xcb_disconnect(handle_);
}

// The server handles one client's requests in order, so the reply to this small query comes only
// after the earlier ones were processed. Waiting for it also flushes what was still buffered.
void X11Client::sync() const {
  std::free(xcb_get_input_focus_reply(handle_, xcb_get_input_focus(handle_), nullptr));
}

// The keysym only picks the key: no Shift is added for a symbol that needs it. The event is queued
// without a flush, so the caller syncs when the server must have seen it.
bool X11Client::key(uint32_t keysym, bool down) const {
  const auto keycode = x11::keycode_for_keysym(handle_, keysym);
  if (!keycode) return false;
  xcb_test_fake_input(handle_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  return true;
}

xcb_atom_t X11Client::atom(const char* name) const {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      handle_, xcb_intern_atom(handle_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

std::vector<uint32_t> X11Client::cardinals(xcb_window_t window, const char* name) const {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      handle_, xcb_get_property(handle_, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 64), nullptr);
  std::vector<uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 16 bytes give four values. At most 64 values are asked for.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::optional<uint32_t> X11Client::wm_state(xcb_window_t window) const {
  // The property has its own name as its type, so cardinals() would get no value from it.
  const xcb_atom_t type = atom("WM_STATE");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(handle_, xcb_get_property(handle_, 0, window, type, type, 0, 2), nullptr);
  std::optional<uint32_t> state;
  // A property of another type comes back with its format but no bytes, so the length is checked
  // before the value is read.
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    state = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return state;
}

std::vector<int> X11Client::root_geometry(xcb_window_t window) const {
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(handle_, xcb_get_geometry(handle_, window), nullptr);
  // The geometry's own position is relative to the parent, which may be a window manager's frame;
  // translating the window's corner (0, 0) gives its place on the root.
  xcb_translate_coordinates_reply_t* place =
      xcb_translate_coordinates_reply(handle_, xcb_translate_coordinates(handle_, window, root_, 0, 0), nullptr);
  std::vector<int> values;
  if (size != nullptr && place != nullptr) values = {place->dst_x, place->dst_y, size->width, size->height};
  std::free(size);
  std::free(place);
  return values;
}

xcb_window_t X11Client::window_property(xcb_window_t window, const char* name) const {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      handle_, xcb_get_property(handle_, 0, window, atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t value = XCB_NONE;
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

std::vector<xcb_window_t> X11Client::stacking() const {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(handle_, xcb_query_tree(handle_, root_), nullptr);
  std::vector<xcb_window_t> windows;
  if (tree != nullptr) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    windows.assign(children, children + xcb_query_tree_children_length(tree));
  }
  std::free(tree);
  return windows;
}

// Climbs from parent to parent: for a client in a frame on the root, the second step finds the
// root and returns the frame. A failed query and the root itself both give the parent XCB_NONE,
// which ends the loop.
xcb_window_t X11Client::top_level(xcb_window_t window) const {
  while (window != XCB_NONE) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(handle_, xcb_query_tree(handle_, window), nullptr);
    const xcb_window_t parent = tree != nullptr ? tree->parent : static_cast<xcb_window_t>(XCB_NONE);
    std::free(tree);
    if (parent == root_) return window;
    window = parent;
  }
  return XCB_NONE;
}

bool X11Client::window_manager_caught_up(int limit_ms) const {
  // Never mapped, so the window manager only answers the request for it.
  const xcb_window_t probe = xcb_generate_id(handle_);
  xcb_create_window(handle_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = probe;
  message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
  // Sent to the root with the substructure masks, because that is where a window manager listens;
  // message.window names the probe the answer is to be set on.
  xcb_send_event(handle_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  sync();
  const bool answered = test::eventually([&] { return !cardinals(probe, "_NET_FRAME_EXTENTS").empty(); },
                                         std::chrono::milliseconds(limit_ms), std::chrono::milliseconds(5));
  xcb_destroy_window(handle_, probe);
  sync();
  return answered;
}

bool X11Client::selection_owned(const char* selection) const {
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(handle_, xcb_get_selection_owner(handle_, atom(selection)), nullptr);
  const bool owned = reply != nullptr && reply->owner != XCB_NONE;
  std::free(reply);
  return owned;
}

void X11Client::request_close(xcb_window_t window) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events that client selected.
  xcb_send_event(handle_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  sync();
}

bool X11Client::type_combo(std::initializer_list<uint32_t> keysyms) const {
  bool ok = true;
  // key() stands before && so that it runs for each keysym even after a failure. The release loop
  // does the same, so a missing key does not leave the others held down.
  for (const uint32_t keysym : keysyms) ok = key(keysym, true) && ok;
  for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it) ok = key(*it, false) && ok;
  sync();
  return ok;
}

}  // namespace brilvane::testing
