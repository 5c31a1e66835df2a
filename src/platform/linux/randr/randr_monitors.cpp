/*
 * Reads monitors, outputs and EDID data from an X server through RandR. list_randr_monitors
 * supplies rectangles and output ids, and the output functions turn ids into names, names back
 * into ids, and ids into EDID bytes. Each request waits for its reply before the next is sent.
 * Most failed queries give an empty result; only a monitor list that a capable server fails to
 * deliver raises CaptureFailure.
 */
#include "platform/linux/randr/randr_monitors.h"

#include <algorithm>
#include <cstring>

namespace brilvane {

namespace {

// Monitor requests came with RandR 1.5, so a server answering 1.4 is refused, while 2.0 passes
// through the major version. The extension data belongs to the connection and must not be freed,
// hence the plain pointer.
bool has_randr_monitors(const X11Connection& x11) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x11.get(), &xcb_randr_id);
  if (!ext || !ext->present) return false;
  XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(x11.get(), xcb_randr_query_version(x11.get(), 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

std::string atom_name(const X11Connection& x11, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(x11.get(), xcb_get_atom_name(x11.get(), atom), nullptr));
  if (!reply) return {};
  // Names in X replies have no terminating zero, so the length from the reply is needed.
  return std::string(xcb_get_atom_name_name(reply.get()), static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

}  // namespace

std::vector<RandrMonitor> list_randr_monitors(const X11Connection& x11) {
  // An empty list means that the server has no monitor support, which display_rects answers with
  // the whole screen.
  if (!has_randr_monitors(x11)) return {};
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(x11.get(), xcb_randr_get_monitors(x11.get(), x11.root(), 1), &error));
  XcbReply<xcb_generic_error_t> error_holder(error);
  if (!reply) {
    x11.check_alive();
    throw CaptureFailure("RandrError", "the monitor list cannot be read");
  }
  std::vector<RandrMonitor> monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    RandrMonitor monitor;
    monitor.rect = MonitorRect{it.data->x, it.data->y, it.data->width, it.data->height};
    monitor.primary = it.data->primary != 0;
    monitor.name = atom_name(x11, it.data->name);
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
    // The output ids lie inside the reply's memory, so they are copied before the reply is
    // released.
    monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
    monitors.push_back(std::move(monitor));
  }
  // A server may leave the primary output unset; desktops then treat the first monitor as it.
  if (!monitors.empty() && std::none_of(monitors.begin(), monitors.end(), [](const RandrMonitor& m) { return m.primary; }))
    monitors.front().primary = true;
  return monitors;
}

std::vector<MonitorRect> display_rects(const X11Connection& x11) {
  std::vector<MonitorRect> rects;
  for (const RandrMonitor& monitor : list_randr_monitors(x11)) rects.push_back(monitor.rect);
  // Callers get at least one rectangle, even from a server without RandR 1.5 or with no active
  // monitor.
  if (rects.empty()) rects.push_back(x11.screen_rect());
  return rects;
}

std::string randr_output_name(const X11Connection& x11, xcb_randr_output_t output) {
  XcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
      x11.get(), xcb_randr_get_output_info(x11.get(), output, XCB_CURRENT_TIME), nullptr));
  if (!info) return {};
  return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                     static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get())));
}

// Asks for each output's name in turn until one matches, so the cost grows with the number of
// outputs. The current-resources request returns what the server already knows, without probing
// the hardware again.
std::optional<xcb_randr_output_t> find_randr_output(const X11Connection& x11, const std::string& name) {
  XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      x11.get(), xcb_randr_get_screen_resources_current(x11.get(), x11.root()), nullptr));
  if (!resources) return std::nullopt;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i)
    if (randr_output_name(x11, outputs[i]) == name) return outputs[i];
  return std::nullopt;
}

std::vector<uint8_t> randr_output_edid(const X11Connection& x11, xcb_randr_output_t output) {
  static constexpr char kEdid[] = "EDID";
  XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(x11.get(), xcb_intern_atom(x11.get(), 1, std::strlen(kEdid), kEdid), nullptr));
  // The atom is looked up without creating it. If it does not exist, no output can carry the
  // property, so there is nothing to read.
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};
  // 256 bytes cover the base block and one extension block.
  XcbReply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(
      x11.get(), xcb_randr_get_output_property(x11.get(), output, atom->atom, XCB_ATOM_ANY, 0, 64, 0, 0), nullptr));
  // The request's length of 64 counts 4-byte units, which makes 256 bytes. A missing property is
  // reported with format 0, so the check for 8-bit data also covers outputs without an EDID.
  if (!property || property->format != 8) return {};
  const uint8_t* data = xcb_randr_get_output_property_data(property.get());
  return std::vector<uint8_t>(data, data + xcb_randr_get_output_property_data_length(property.get()));
}

}  // namespace brilvane
