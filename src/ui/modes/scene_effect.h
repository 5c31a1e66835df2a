#pragma once
// A scene profile as an effect: the scene mode picks the engine mode, its style the base numbers,
// the palette the colour, the speed and intensity steps scale them. Pure; any thread.
#include <string_view>
#include <vector>

#include "ui/modes/effect_spec.h"
#include "ui/modes/group_profiles.h"
#include "ui/text/scene_tables.h"

namespace brilvane {

// The first row whose key equals `key` exactly; else the row at `default_idx` (the last row for
// an index past the end). `options` must not be empty: the callers pass the fixed option tables.
const SceneOption& _scene_option_by_key(const std::vector<SceneOption>& options, std::string_view key,
                                        size_t default_idx = 0);

// The effect of a scene profile. Absent members read as mode "wave", style "flow", palette
// "ocean", speed "s3", intensity "i3"; a palette, speed or intensity key that no row carries
// takes the table's first row. The mode is compared exactly: "wave", "breathing", "meteor" and
// "rainbow" take their branches, any other text the solid one, whose colour is the palette colour
// tinted by the style. The numbers are passed on as computed; the effects apply their own limits.
// A value that is not a map counts as empty.
EffectSpec _scene_effect_from_profile(const SceneProfile& profile);

}  // namespace brilvane
