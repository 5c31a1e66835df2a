/*
 * Renders music as colour pixels or as level bars, with separate frame-to-frame state for each
 * form. The colour path resolves parameters, advances the rhythm, smooths and lays out the shape,
 * picks hues, and lets the frame smoother join colour with intensity. The level path samples the
 * bands, advances its own levels, maps them to the layout and stores a tinted preview. A colour
 * frame is only returned, so its caller has to store it for the preview. Each render call advances
 * the state by one step, so an extra call speeds up the envelopes.
 */
#include "app/music/music_visualizer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/music/music_math.h"
#include "app/music/music_shape.h"
#include "app/music/music_spread.h"
#include "engine/ambient38_mapper.h"
#include "engine/unit_interpolation.h"
#include "transport/protocol_constants.h"

namespace brilvane {

namespace {

// The preview's tint from the group's `color`: grey (1, 1, 1) without a usable colour of three
// numbers; otherwise scaled so that a largest channel above 1 becomes 1, each channel at least 0.18.
std::array<float, 3> preview_tint(const Json& params) {
  // Returned for anything unusable, so a single bad channel drops the whole colour instead of
  // mixing it with defaults.
  std::array<float, 3> grey{1.0f, 1.0f, 1.0f};
  if (!params.is_object()) return grey;
  const auto color = params.find("color");
  if (color == params.end() || !color->is_array() || color->size() < 3) return grey;
  std::array<float, 3> tint{};
  for (size_t c = 0; c < 3; ++c) {
    const std::optional<double> channel = to_double((*color)[c]);
    if (!channel || !std::isfinite(*channel)) return grey;
    // Keeps the value within float range, so a huge finite double does not become infinite and
    // spoil the scaling.
    tint[c] = static_cast<float>(std::clamp(*channel, -1e30, 1e30));
  }
  // Dividing by at least 1 leaves colours in 0..1 at their own strength, while (255, 128, 0) is
  // scaled to about (1, 0.50, 0) and its last channel then raised to 0.18.
  const float max_ch = std::max(*std::max_element(tint.begin(), tint.end()), 1.0f);
  for (float& channel : tint) channel = std::max(std::clamp(channel / max_ch, 0.0f, 1.0f), 0.18f);
  return tint;
}

}  // namespace

// `clock` must not be null, as it is read at once for the phase origin. Members initialise in
// declaration order: `clock_` has to stay declared before `clock_origin_` and `preview_`, and
// `hooks_` before `params_`, because the parameters are already moved from. The zeroed spectrum
// makes the first frame rise from dark.
MusicVisualizer::MusicVisualizer(std::shared_ptr<Clock> clock, MusicVisualizerHooks hooks)
    : clock_(std::move(clock)),
      clock_origin_(clock_->now()),
      hooks_(std::move(hooks)),
      params_(hooks_.trace),
      spectrum_smooth_(AMBIENT_TOTAL_PIXELS, 0.0f),
      preview_(clock_) {}

// Runs for each colour frame, so a failing hook costs only that frame its settings and the next
// one asks again.
Json MusicVisualizer::fetch_capture_settings() const {
  if (!hooks_.capture_settings) return Json::object();
  try {
    Json settings = hooks_.capture_settings();
    return settings.is_object() ? settings : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

// A clock that reads earlier than the origin gives 0, which keeps the promise of a non-negative
// phase to the shape motion.
double MusicVisualizer::phase_now() const { return std::max(0.0, clock_->now() - clock_origin_); }

LedFrame MusicVisualizer::_render_ambient_music_rgb_frame(std::span<const float> audio_data,
                                                          const GroupState& state) {
  const MusicParams params = params_.resolve(state, fetch_capture_settings());
  const std::vector<float> raw = spectrum_to_pixels(audio_data);
  // Has to come before the shape, which is normalised by this frame's `raw_peak`, and before the
  // hue, which reads the colour phase afterwards.
  const RhythmFrame rhythm =
      rhythm_.advance(raw, params.rhythm_boost, params.rhythm_contrast, params.rhythm_decay);

  // The smoothed spectrum is stored before the spread is applied. Storing the laid-out shape would
  // smooth new bands against moved ones; with a reverse word, band 0 would be compared with the
  // last band's value. `smooth_shape` builds a new vector, so reading and replacing the member in
  // one statement works.
  spectrum_smooth_ = smooth_shape(shape_target(raw, rhythm.raw_peak, params.rhythm_contrast), spectrum_smooth_);
  // Read once, so that layout, hue and motion use the same moment.
  const double phase = phase_now();
  const std::vector<float> shape =
      apply_music_spread(spectrum_smooth_, params.spread_word, phase, rhythm.env, rhythm.beat_strength);

  const std::vector<float> color_pos =
      music_spread_position(unit_positions(AMBIENT_TOTAL_PIXELS), params.spread_word);
  // A group without a colour of its own takes the spectrum path whatever its style.
  const MusicHue hue = music_hue(color_pos, {.spectrum_path = params.style == "spectrum" || !params.has_color,
                                             .base = params.base,
                                             .rhythm_hue = rhythm_.color_phase(),
                                             .env = rhythm.env,
                                             .beat_strength = rhythm.beat_strength,
                                             .phase = phase});
  // Value stays at 1 because brightness travels separately in `intensity` until the smoother
  // combines the two.
  const std::vector<float> full_value(AMBIENT_TOTAL_PIXELS, 1.0f);
  const std::vector<UnitRgb> rgb_base = hsv_frame_to_rgb(hue.hue, hue.sat, full_value);

  const std::vector<double> intensity = shape_intensity(shape, color_pos,
                                                        {.style = params.style,
                                                         .spread_word = params.spread_word,
                                                         .phase = phase,
                                                         .env = rhythm.env,
                                                         .rhythm_boost = params.rhythm_boost});
  return frame_smoother_.advance(rgb_base, intensity, params.brightness);
}

std::vector<uint8_t> MusicVisualizer::_render_ambient_audio_levels(std::span<const float> audio_data,
                                                                   const GroupState& state) {
  const MusicAudioLevels::Levels levels = Ambient38Mapper::sample_audio(audio_data);
  // A stored brightness of 0 becomes 0.01 and 1.7 becomes 1; NaN counts as full.
  const double brightness = std::isnan(state.brightness) ? 1.0 : std::max(0.01, std::min(1.0, state.brightness));
  const MusicAudioLevels::Levels out = audio_levels_.advance(levels, brightness);
  std::vector<uint8_t> mapped = hooks_.map_levels_for_layout ? hooks_.map_levels_for_layout(out)
                                                             : std::vector<uint8_t>(out.begin(), out.end());
  // Uses the mapped levels, so the preview has the same order and count as the returned frame.
  _store_latest_music_preview_frame(_music_levels_to_preview_frame(mapped, state));
  return mapped;
}

LedFrame MusicVisualizer::_music_levels_to_preview_frame(std::span<const uint8_t> levels, const GroupState& state) {
  const std::array<float, 3> tint = preview_tint(state.mode_params);
  LedFrame frame(levels.size());
  for (size_t k = 0; k < levels.size(); ++k) {
    const float level = levels[k];
    // Level 200 with tint (1, 0.5, 0.18) gives about 200, 100 and 36.
    frame[k] = Rgb{to_byte(level * tint[0]), to_byte(level * tint[1]), to_byte(level * tint[2])};
  }
  return frame;
}

void MusicVisualizer::_store_latest_music_preview_frame(const LedFrame& frame) { preview_.store(frame); }

std::optional<LedFrame> MusicVisualizer::get_latest_music_preview_frame(double max_age_s) const {
  return preview_.get(max_age_s);
}

// A missing or blank source counts as "pc" and so gives false; " MIC " is trimmed and lower-cased
// and gives true.
bool MusicVisualizer::_ambient_music_uses_controller_mic(const GroupState& state) {
  const Json& params = state.mode_params;
  std::string source = "pc";
  if (params.is_object()) {
    const auto found = params.find("audio_source");
    if (found != params.end() && !is_blank(*found)) source = text_of(*found);
  }
  const std::string word = lower(trim(source));
  return word == "controller_mic" || word == "mcu" || word == "controller" || word == "mic";
}

std::vector<UnitRgb> MusicVisualizer::_hsv_frame_to_rgb(std::span<const float> h, std::span<const float> s,
                                                        std::span<const float> v) {
  return hsv_frame_to_rgb(h, s, v);
}

std::vector<float> MusicVisualizer::_music_spread_position(std::span<const float> pos, std::string_view spread) {
  return music_spread_position(pos, spread);
}

// Takes a raw spread word, as normalising happens inside, and an explicit phase, so no visualiser
// or clock is needed.
std::vector<float> MusicVisualizer::_apply_music_spread(std::span<const float> shape, std::string_view spread,
                                                        double phase, double env, double beat_strength) {
  return apply_music_spread(shape, spread, phase, env, beat_strength);
}

}  // namespace brilvane
