#pragma once
// What the host remembers of the ambient controller on the primary route between frames: whether
// power-on was queued, the last set-mode triple queued, and the palette bookkeeping (a pending send
// request, the key and a copy of the palette frame last produced).
//
// Thread use: the output loop reads and writes every field once per frame; the GUI thread, the
// diagnostic run and the combined worker's error path write them too. Each field is replaced whole
// (atomics and snapshot cells), so a reader sees the old or the new value, never a mix.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/controller/group_state.h"
#include "app/controller/snapshot_cell.h"
#include "models/frames.h"

namespace brilvane {

// A palette frame's identity: its 38 rows of R, G, B, row by row, as 114 bytes.
using PaletteKey = std::vector<uint8_t>;

inline PaletteKey palette_key_of(const LedFrame& frame) {
  PaletteKey key;
  key.reserve(frame.size() * 3);
  for (const Rgb& c : frame) key.insert(key.end(), {c.r, c.g, c.b});
  return key;
}

struct AmbientLinkState {
  std::atomic<bool> _ambient_power_on{false};
  // None forces the next frame to queue a set-mode report.
  SnapshotCell<const AmbientModeSignature> _ambient_last_mode_signature;
  std::atomic<bool> _ambient_palette_send_requested{true};
  SnapshotCell<const PaletteKey> _ambient_palette_sent_final_key;
  SnapshotCell<const LedFrame> _ambient_palette_last_frame;

  // Asks for the palette frame to be sent again; several requests before the next palette frame
  // give one send.
  void request_palette_hid_send() { _ambient_palette_send_requested.store(true); }

  // Takes the pending palette request in one step, so a request that arrives while a frame is
  // being rendered is kept for the next frame instead of being lost.
  bool take_palette_send_request() { return _ambient_palette_send_requested.exchange(false); }

  // Notes the palette frame just handed out: its key and a copy, for the crossfade.
  void record_palette_sent(const LedFrame& frame) {
    _ambient_palette_sent_final_key.store(std::make_shared<const PaletteKey>(palette_key_of(frame)));
    _ambient_palette_last_frame.store(std::make_shared<const LedFrame>(frame));
  }

  // Forgets that the controller was switched on and which mode it shows: the next frame queues
  // power-on and set-mode again (after a failed frame, a power-off, a disconnect).
  void forget_controller_state() {
    _ambient_power_on.store(false);
    _ambient_last_mode_signature.reset();
  }
};

}  // namespace brilvane
