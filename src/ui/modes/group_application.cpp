/*
 * Turns a group's stored choices into the plain records the controller takes. The palette and
 * scene profiles first become effects, and each effect is then copied out as mode, parameters and
 * solid colour. Nothing is kept between calls.
 */
#include "ui/modes/group_application.h"

#include "ui/modes/music_preset_choice.h"
#include "ui/modes/palette_effect.h"
#include "ui/modes/scene_effect.h"

namespace brilvane {

DiagEffectChoice effect_choice(const EffectSpec& effect) {
  // The colour changes from whole numbers to doubles here: {255, 0, 128} goes out as {255.0, 0.0,
  // 128.0}.
  return {.mode = effect.mode, .params = effect.params, .solid_color = effect.solid_color()};
}

DiagModeProfiles group_mode_profiles(const MusicPreset& preset, std::string_view music_source,
                                     const MusicEffectSettings& levels, const PaletteProfile& palette,
                                     const SceneProfile& scene) {
  return {.music_preset = music_preset_record(preset),
          .music_presets = music_preset_records(),
          .music_source = music_source == "pc" ? "pc" : "mic",
          .music_effect_params = levels.to_json(),
          .palette = effect_choice(_palette_effect_from_profile(palette)),
          .scene = effect_choice(_scene_effect_from_profile(scene))};
}

}  // namespace brilvane
