/*
 * Fades by elapsed clock time, not by the number of calls. A changed key starts a fade, and calls
 * with the same key continue it until finish() ends it and records that key in the shared link
 * state. Resetting the recorded key makes a later call deliver the target again. Each blend is
 * stored as the last frame, so a key that changes in mid-fade starts from the colours reached so
 * far.
 */
#include "app/ambient/palette_crossfade.h"

#include <algorithm>

namespace brilvane {
namespace {

std::vector<float> as_floats(const LedFrame& frame) {
  std::vector<float> out;
  out.reserve(frame.size() * 3);
  for (const Rgb& c : frame) out.insert(out.end(), {float(c.r), float(c.g), float(c.b)});
  return out;
}

uint8_t truncate_channel(float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

PaletteCrossfade::PaletteCrossfade(AmbientLinkState& link, std::shared_ptr<Clock> clock)
    : link_(link), clock_(std::move(clock)) {}

std::pair<std::optional<LedFrame>, bool> PaletteCrossfade::finish(const LedFrame& target_frame,
                                                                  const PaletteKey& target_key) {
  _ambient_palette_transition.reset();
  link_._ambient_palette_sent_final_key.store(std::make_shared<const PaletteKey>(target_key));
  link_._ambient_palette_last_frame.store(std::make_shared<const LedFrame>(target_frame));
  return {target_frame, true};
}

std::pair<std::optional<LedFrame>, bool> PaletteCrossfade::_build_palette_transition_frame(
    const LedFrame& target_frame, const PaletteKey& target_key) {
  const double now = clock_->now();
  if (_ambient_palette_target_key != target_key) {
    // Holding this pointer keeps the old frame alive while `start` refers to it.
    const auto last = link_._ambient_palette_last_frame.load();
    // No usable last frame (none, or another size) skips the fade.
    const LedFrame& start = (last && last->size() == target_frame.size()) ? *last : target_frame;
    _ambient_palette_target_key = target_key;
    link_._ambient_palette_sent_final_key.reset();
    // Equal frames need no fade.
    if (start == target_frame) return finish(target_frame, target_key);
    _ambient_palette_transition = Transition{as_floats(start), as_floats(target_frame), now, DURATION_S};
  }
  const auto sent_final = link_._ambient_palette_sent_final_key.load();
  if (!_ambient_palette_transition) {
    if (sent_final && *sent_final == target_key) return {std::nullopt, false};
    // No fade runs and the recorded key is missing or different, so the target goes out again at
    // once.
    return finish(target_frame, target_key);
  }
  const Transition& fade = *_ambient_palette_transition;
  const double duration = std::max(fade.duration_s, MIN_DURATION_S);
  const double progress = std::clamp((now - fade.start_ts) / duration, 0.0, 1.0);
  // The end returns the target itself, not a blend, so no rounding remains in the final colours.
  if (progress >= 1.0) return finish(target_frame, target_key);
  // Slow at both ends: progress 0.25 gives 0.0625 * 2.5 = 0.156 of the colour change, and 0.5
  // gives 0.5.
  const auto eased = static_cast<float>(progress * progress * (3.0 - 2.0 * progress));
  LedFrame blend(fade.target.size() / 3);
  for (size_t i = 0; i < blend.size(); ++i) {
    const auto channel = [&](size_t c) {
      const size_t at = 3 * i + c;
      return truncate_channel(fade.start[at] + (fade.target[at] - fade.start[at]) * eased);
    };
    blend[i] = Rgb{channel(0), channel(1), channel(2)};
  }
  link_._ambient_palette_last_frame.store(std::make_shared<const LedFrame>(blend));
  return {std::move(blend), false};
}

}  // namespace brilvane
