/*
 * Captures one output into a shared memory segment that the X server writes and this process
 * reads. Each grab first drains the queued events, which say whether the root window was damaged
 * or the screen was reconfigured, and requests an image only when there is something new to fetch.
 * The segment always has to match the current rectangle, so a reconfiguration replaces both
 * together.
 */
#include "platform/linux/x11_shm/shm_duplicator.h"

#include <cstdlib>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/randr.h>

#include "platform/linux/randr/randr_monitors.h"

namespace brilvane {

namespace {

uint8_t first_event_of(const X11Connection& x11, xcb_extension_t* extension, const char* what) {
  // The extension data belongs to xcb's cache for the connection and must not be freed.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x11.get(), extension);
  if (!ext || !ext->present) throw CaptureFailure("ExtensionMissing", std::string("the X server has no ") + what);
  return ext->first_event;
}

void check_request(const X11Connection& x11, xcb_void_cookie_t cookie, const char* kind, const char* text) {
  XcbReply<xcb_generic_error_t> error(xcb_request_check(x11.get(), cookie));
  if (error) throw CaptureFailure(kind, std::string(text) + " (X error " + std::to_string(error->error_code) + ")");
}

}  // namespace

MonitorRect shm_output_rect(const X11Connection& x11, int output_idx) {
  const std::vector<MonitorRect> rects = display_rects(x11);
  if (output_idx < 0 || static_cast<size_t>(output_idx) >= rects.size())
    throw CaptureFailure("NoSuchOutput", "there is no output " + std::to_string(output_idx));
  return rects[static_cast<size_t>(output_idx)];
}

X11ShmDuplicator::X11ShmDuplicator(int output_idx) : output_idx_(output_idx) {
  if (!x11_.root_pixels_are_bgrx32())
    throw CaptureFailure("UnsupportedFormat", "the screen's pixels are not 32-bit blue-green-red");
  // Called only for its check that the extension is present; the event number is not needed.
  first_event_of(x11_, &xcb_shm_id, "MIT-SHM");
  damage_event_ = static_cast<uint8_t>(first_event_of(x11_, &xcb_damage_id, "DAMAGE") + XCB_DAMAGE_NOTIFY);
  // DAMAGE expects the client to announce its version before it sends other requests of the
  // extension.
  XcbReply<xcb_damage_query_version_reply_t> version(
      xcb_damage_query_version_reply(x11_.get(), xcb_damage_query_version(x11_.get(), 1, 1), nullptr));
  if (!version) throw CaptureFailure("ExtensionMissing", "the DAMAGE version cannot be read");
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x11_.get(), &xcb_randr_id);
  // RandR is optional here. Without it no screen change events are selected, and drain_events
  // takes a zero event number to mean none.
  if (randr && randr->present) {
    randr_event_ = static_cast<uint8_t>(randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY);
    xcb_randr_select_input(x11_.get(), x11_.root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
  }

  rect_ = shm_output_rect(x11_, output_idx_);
  attach_segment();
  damage_ = xcb_generate_id(x11_.get());
  try {
    check_request(x11_, xcb_damage_create_checked(x11_.get(), damage_, x11_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY),
                  "DamageError", "the damage tracking cannot be created");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the segment must be released
    // here.
    detach_segment();
    throw;
  }
}

X11ShmDuplicator::~X11ShmDuplicator() {
  xcb_damage_destroy(x11_.get(), damage_);
  detach_segment();
  xcb_flush(x11_.get());
}

void X11ShmDuplicator::attach_segment() {
  // Four bytes per pixel without row padding: 1920x1080 needs 8294400 bytes.
  memory_size_ = static_cast<size_t>(rect_.width) * static_cast<size_t>(rect_.height) * 4;
  if (rect_.width <= 0 || rect_.height <= 0) throw CaptureFailure("BadRectangle", "the output has no area");
  const int id = shmget(IPC_PRIVATE, memory_size_, IPC_CREAT | 0600);
  if (id < 0) throw CaptureFailure("ShmError", "no shared memory segment of the output's size");
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    throw CaptureFailure("ShmError", "the shared memory segment cannot be mapped");
  }
  memory_ = static_cast<uint8_t*>(memory);
  segment_ = xcb_generate_id(x11_.get());
  // Checking the request waits for the server's answer, so the server has attached, or refused,
  // before the segment is marked for removal below.
  xcb_generic_error_t* error = xcb_request_check(x11_.get(), xcb_shm_attach_checked(x11_.get(), segment_, id, 0));
  // Marked for removal at once: the segment disappears when both sides have detached.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(memory_);
    memory_ = nullptr;
    segment_ = 0;
    throw CaptureFailure("ShmError", "the X server cannot attach the shared memory segment");
  }
}

void X11ShmDuplicator::detach_segment() {
  if (segment_) xcb_shm_detach(x11_.get(), segment_);
  if (memory_) shmdt(memory_);
  // Clearing both members makes a repeated call harmless.
  segment_ = 0;
  memory_ = nullptr;
}

bool X11ShmDuplicator::drain_events() {
  bool changed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(x11_.get())) {
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    const uint8_t type = event->response_type & 0x7F;
    if (type == damage_event_) changed = true;
    if (randr_event_ && type == randr_event_) geometry_changed_ = true;
    std::free(event);
  }
  return changed;
}

std::optional<ImageView> X11ShmDuplicator::grab() {
  x11_.check_alive();
  const bool changed = drain_events();
  if (geometry_changed_) {
    // The screen was reconfigured: rebuild for the new geometry and report nothing new yet.
    geometry_changed_ = false;
    detach_segment();
    rect_ = shm_output_rect(x11_, output_idx_);
    attach_segment();
    // The new segment holds no image yet, so the next grab must fetch one even if no damage is
    // reported by then.
    first_grab_ = true;
    return std::nullopt;
  }
  if (!changed && !first_grab_) return std::nullopt;

  // At this report level the server sends an event only when the damage goes from empty to
  // non-empty, so it must be emptied to hear of the next change. Doing so before the image request
  // means that a change arriving in between raises a new event and costs at most an extra grab;
  // the other order could lose it.
  xcb_damage_subtract(x11_.get(), damage_, XCB_NONE, XCB_NONE);
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      x11_.get(),
      xcb_shm_get_image(x11_.get(), x11_.root(), static_cast<int16_t>(rect_.left), static_cast<int16_t>(rect_.top),
                        static_cast<uint16_t>(rect_.width), static_cast<uint16_t>(rect_.height), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
      &error));
  XcbReply<xcb_generic_error_t> error_holder(error);
  if (!reply) {
    x11_.check_alive();
    throw CaptureFailure("ShmGetImageError", "the shared-memory image request failed (X error " +
                                                 std::to_string(error ? error->error_code : 0) + ")");
  }
  if (reply->size < memory_size_) throw CaptureFailure("ShmGetImageError", "the shared-memory image is short");
  first_grab_ = false;
  // The view points into the segment itself: the next image request overwrites these pixels, and a
  // rebuild or the destructor unmaps them.
  return ImageView{memory_, rect_.width, rect_.height, static_cast<size_t>(rect_.width) * 4, PixelLayout::bgrx32};
}

}  // namespace brilvane
