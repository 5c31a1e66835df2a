#pragma once
// The texts of every language: the user-interface text tables (I18N) and the per-language caption
// tables of modes, music presets and scene options. They are data, one file per language
// (lang/<code>.json, compiled in as a Qt resource), read once on first use and never changed, so
// any thread may read them afterwards.
//
// A language file holds only what that language has its own text for:
//   "base"      the language whose texts show where this one has none (absent: the file is complete);
//   "texts"     its own user-interface texts;
//   "audio_settings", "install"   the audio-settings and installation texts, merged into the texts
//               after the base scheme, each falling back to English;
//   "modes", "music_presets", "music_preset_icons", "scene_groups", "scene_labels", "scene_modes",
//   "scene_styles", "scene_palettes", "scene_speeds", "scene_intensities"   captions by key,
//               falling back to English;
//   "palette_combinations"   the names of the colour combinations (Simplified Chinese only).
// No language may add a key that the English file lacks. The rows of the option tables take their
// own names and glyphs from the Simplified Chinese file (ROW_NAME_LANG).
#include <map>
#include <string>
#include <string_view>

#include "ui/text/language.h"
#include "ui/text/text_table.h"
#include "utils/json_convert.h"

namespace brilvane {

// Language code -> key -> caption.
using CaptionMap = std::map<std::string, QString, std::less<>>;
using CaptionTable = std::map<std::string, CaptionMap, std::less<>>;

// The caption of `key`, or `fallback` when the map lacks it.
QString caption_or(const CaptionMap& map, std::string_view key, const QString& fallback);

// The language of the option rows' own names and icon glyphs.
inline constexpr std::string_view ROW_NAME_LANG = "zh-CN";

struct TextCatalog {
  std::map<std::string, TextTable, std::less<>> i18n;
  CaptionTable mode_labels;
  CaptionTable music_preset_text;
  CaptionTable music_preset_icon_text;  // languages with glyphs of their own besides the rows' own
  CaptionTable scene_group_labels;
  CaptionTable scene_ui_text;
  CaptionTable scene_mode_text;
  CaptionTable scene_style_text;
  CaptionTable scene_palette_text;
  CaptionTable scene_speed_text;
  CaptionTable scene_intensity_text;
  CaptionMap row_music_preset_icons;   // the rows' own glyphs
  CaptionMap palette_combination_names;
};

// Language code -> its parsed language file.
using LanguageFiles = std::map<std::string, Json, std::less<>>;

// Builds the catalog from the parsed language files, one per code of TABLE_LANGS. Malformed data
// (a missing file, an unknown section, a section or text of the wrong kind, a key the English file
// lacks, a base that itself has a base, an installation help that is not three lines) throws
// std::runtime_error naming the file and the key.
TextCatalog build_text_catalog(const LanguageFiles& files);

// The compiled-in language files, parsed. Throws std::runtime_error when one cannot be read.
LanguageFiles read_language_files();

// The catalog of the compiled-in files, built on first use.
const TextCatalog& text_catalog();

// Language code -> its TextTable; every table holds the same keys.
inline const std::map<std::string, TextTable, std::less<>>& I18N() { return text_catalog().i18n; }
inline const CaptionTable& MODE_LABELS() { return text_catalog().mode_labels; }
inline const CaptionTable& MUSIC_PRESET_TEXT() { return text_catalog().music_preset_text; }
inline const CaptionTable& MUSIC_PRESET_ICON_TEXT() { return text_catalog().music_preset_icon_text; }
inline const CaptionTable& SCENE_GROUP_LABELS() { return text_catalog().scene_group_labels; }
inline const CaptionTable& SCENE_UI_TEXT() { return text_catalog().scene_ui_text; }
inline const CaptionTable& SCENE_MODE_TEXT() { return text_catalog().scene_mode_text; }
inline const CaptionTable& SCENE_STYLE_TEXT() { return text_catalog().scene_style_text; }
inline const CaptionTable& SCENE_PALETTE_TEXT() { return text_catalog().scene_palette_text; }
inline const CaptionTable& SCENE_SPEED_TEXT() { return text_catalog().scene_speed_text; }
inline const CaptionTable& SCENE_INTENSITY_TEXT() { return text_catalog().scene_intensity_text; }

// The table of a language setting ("system" or a code) resolved through the locale source: the
// shared table itself, the same object at every call for the same language.
const TextTable& _active_text(std::string_view language, const LocaleSource& locale = system_locale_name);

// The table of a settings document's top-level "language" (missing or null: "system"), for what
// is shown before the window exists.
const TextTable& _settings_text(const Json& settings, const LocaleSource& locale = system_locale_name);

}  // namespace brilvane
