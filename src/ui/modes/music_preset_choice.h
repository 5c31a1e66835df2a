#pragma once
// The music preset a stored key names, and a preset row as a plain record. Pure functions over
// the fixed preset table; any thread.
#include <string_view>

#include "ui/text/music_presets.h"

namespace brilvane {

// The row whose key equals `preset_key` exactly (case-sensitive); the first row ("rock") for any
// other key. The table's own row: callers only read it.
const MusicPreset& _find_music_preset(std::string_view preset_key);

// The row as a record: key, name, icon, icon_rgb ([r, g, b]), mode and params, in this order.
Json music_preset_record(const MusicPreset& preset);

// Every row as a record, in table order (a row's position plus one is its music mode number).
const Json& music_preset_records();

}  // namespace brilvane
