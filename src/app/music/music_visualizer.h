#pragma once
// The music visualiser: renders the ambient controller's 38-pixel music frame from the audio
// analyser's band levels (spectrum shape, spread layout, style motion and colour, with envelopes
// and a colour phase that run from frame to frame), renders the level-bar form of the same bands,
// and keeps the latest music frame for the window's preview.
//
// The controller owns one and forwards its music operations to it; group state and the music
// parameters come in with each call. Thread use: the render operations run on the output-loop
// thread only (their state is unguarded, calls must not overlap); the preview getter may run on
// any thread at the same time; the static operations on any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/clock.h"
#include "app/controller/group_state.h"
#include "app/music/music_audio_levels.h"
#include "app/music/music_frame_smoother.h"
#include "app/music/music_hue.h"
#include "app/music/music_params.h"
#include "app/music/music_preview_store.h"
#include "app/music/music_rhythm.h"
#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

// What the visualiser needs of the rest of the controller. Every member may be left empty.
struct MusicVisualizerHooks {
  // The audio analyser's capture settings (`music_intensity`, `music_contrast`, `music_decay` are
  // read); empty or throwing: no settings.
  std::function<Json()> capture_settings;
  // Lays 38 levels onto the installed edge layout (identity when empty).
  std::function<std::vector<uint8_t>(std::span<const uint8_t>)> map_levels_for_layout;
  // Receives one line per unreadable stored parameter value.
  std::function<void(const std::string&)> trace;
};

class MusicVisualizer {
 public:
  // The clock drives the motion phase (counted from this construction) and the preview's age.
  MusicVisualizer(std::shared_ptr<Clock> clock, MusicVisualizerHooks hooks = {});

  // The 38-pixel music frame of `state`'s music parameters for one frame of band levels (lowest
  // first, nominally 0..1; empty = none), with the group's brightness applied.
  LedFrame _render_ambient_music_rgb_frame(std::span<const float> audio_data, const GroupState& state);

  // The level-bar frame: 38 levels 0..220 after the layout mapping. Also stores a preview tinted
  // with the group's colour.
  std::vector<uint8_t> _render_ambient_audio_levels(std::span<const float> audio_data, const GroupState& state);

  // One grey or colour-tinted pixel per level (the group's `color`, its largest channel scaled to 1
  // when above 1, each channel at least 0.18).
  static LedFrame _music_levels_to_preview_frame(std::span<const uint8_t> levels, const GroupState& state);

  void _store_latest_music_preview_frame(const LedFrame& frame);
  std::optional<LedFrame> get_latest_music_preview_frame(double max_age_s = 1.5) const;

  // True when the group's `audio_source` names the controller's own microphone.
  static bool _ambient_music_uses_controller_mic(const GroupState& state);

  static std::vector<UnitRgb> _hsv_frame_to_rgb(std::span<const float> h, std::span<const float> s,
                                                std::span<const float> v);
  static std::vector<float> _music_spread_position(std::span<const float> pos, std::string_view spread);
  static std::vector<float> _apply_music_spread(std::span<const float> shape, std::string_view spread, double phase,
                                                double env, double beat_strength);

  // Frame-to-frame state, for inspection.
  const MusicRhythm& rhythm() const { return rhythm_; }
  const std::vector<float>& spectrum_smooth() const { return spectrum_smooth_; }
  const MusicFrameSmoother& frame_smoother() const { return frame_smoother_; }
  const MusicAudioLevels& audio_levels() const { return audio_levels_; }

 private:
  Json fetch_capture_settings() const;
  double phase_now() const;

  std::shared_ptr<Clock> clock_;
  double clock_origin_;
  MusicVisualizerHooks hooks_;
  MusicParamReader params_;
  MusicRhythm rhythm_;
  std::vector<float> spectrum_smooth_;
  MusicFrameSmoother frame_smoother_;
  MusicAudioLevels audio_levels_;
  MusicPreviewStore preview_;
};

}  // namespace brilvane
