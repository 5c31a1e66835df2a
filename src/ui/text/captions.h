#pragma once
// Captions of the option tables in a language: scene options and groups, music presets, colour
// combinations and modes, each looked up in the resolved language, then in English, then a
// default. `lang` is always a resolved table language (see _resolve_lang). Pure functions.
#include <QString>
#include <string_view>

#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/text_catalog.h"

namespace brilvane {

// Each run of letters with its first letter in upper case and the rest in lower case; everything
// else kept ("neon_nova" gives "Neon_Nova").
QString title_case(const QString& text);

// The text of `key` in the language's captions when they hold it, else in the English captions,
// else `fallback`.
QString _scene_i18n(const CaptionTable& table, std::string_view key, const QString& fallback, std::string_view lang);

// The caption of a scene group: from the language's group captions (the English ones when the
// language has none), the group key itself when they lack it.
QString _scene_group_display_name(std::string_view group_key, std::string_view lang);

// The preset's name in the language (English, then the row's own name, then "Preset").
QString _music_preset_display_name(const MusicPreset& preset, std::string_view lang);

// The caption of a preset button: the display name; in Chinese preceded by the preset's glyph
// (the language's own glyph, else the row's) and two blanks when it has one.
QString _music_preset_button_text(const MusicPreset& preset, std::string_view lang);

// The name of a combination in Chinese (its key when it has none); in the other languages its key
// with blanks for underscores, each word capitalised ("berry_pop" gives "Berry Pop").
QString _palette_combo_display_name(const PaletteCombination& combo, std::string_view lang);

// The caption of a UI mode (screen, music, palette, scene): the language's mode captions, the
// English ones when the language has none; the mode key itself when they lack it.
QString mode_label(std::string_view mode_key, std::string_view lang);

}  // namespace brilvane
