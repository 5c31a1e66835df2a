#pragma once
// One group's stored choices in the form the controller's group profile is made from. The
// window hands a group to the controller with diag_sweep_group_profile of these values and its UI
// mode, and the diagnostic sweep switches the monitor strip with the very same values, so the
// sweep's modes are the ones the user gets. Pure; any thread.
#include <string_view>

#include "diag/probes/controller_state.h"
#include "ui/modes/effect_spec.h"
#include "ui/modes/group_profiles.h"
#include "ui/modes/music_effect_settings.h"
#include "ui/text/music_presets.h"

namespace brilvane {

// The effect as the controller's profile takes it.
DiagEffectChoice effect_choice(const EffectSpec& effect);

// The music preset (a row of the preset table), the audio source ("pc"; anything else is the
// controller's microphone), the window's music levels, and the palette and scene effects of the
// group's profiles.
DiagModeProfiles group_mode_profiles(const MusicPreset& preset, std::string_view music_source,
                                     const MusicEffectSettings& levels, const PaletteProfile& palette,
                                     const SceneProfile& scene);

}  // namespace brilvane
