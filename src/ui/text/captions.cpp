/*
 * Turns keys of the option tables into captions. Two kinds of fallback are in use: _scene_i18n
 * falls back to English for each single key, while language_map chooses one whole map, so a key
 * missing there yields the key itself even if English has it. Music presets take the first way,
 * scene groups and modes the second.
 */
#include "ui/text/captions.h"

namespace brilvane {
namespace {

bool is_chinese(std::string_view lang) { return lang == "zh-CN" || lang == "zh-TW"; }

// The language's map of a caption table, or the English one when the language has none.
const CaptionMap* language_map(const CaptionTable& table, std::string_view lang) {
  auto found = table.find(lang);
  if (found == table.end()) found = table.find(FALLBACK_LANG);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

// Anything but a letter ends a word, digits and apostrophes included: "rock2roll" gives
// "Rock2Roll".
QString title_case(const QString& text) {
  QString out = text;
  bool in_word = false;
  for (QChar& c : out) {
    if (c.isLetter()) {
      c = in_word ? c.toLower() : c.toUpper();
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return out;
}

QString _scene_i18n(const CaptionTable& table, std::string_view key, const QString& fallback, std::string_view lang) {
  // When the language is English already, the second round repeats the same search and changes
  // nothing.
  for (const std::string_view code : {lang, FALLBACK_LANG}) {
    const auto map = table.find(code);
    if (map == table.end()) continue;
    const auto text = map->second.find(key);
    if (text != map->second.end()) return text->second;
  }
  return fallback;
}

QString _scene_group_display_name(std::string_view group_key, std::string_view lang) {
  const CaptionMap* labels = language_map(SCENE_GROUP_LABELS(), lang);
  return labels ? caption_or(*labels, group_key, qtext(group_key)) : qtext(group_key);
}

QString _music_preset_display_name(const MusicPreset& preset, std::string_view lang) {
  return _scene_i18n(MUSIC_PRESET_TEXT(), preset.key, preset.name.isEmpty() ? QStringLiteral("Preset") : preset.name,
                     lang);
}

QString _music_preset_button_text(const MusicPreset& preset, std::string_view lang) {
  const QString name = _music_preset_display_name(preset, lang);
  if (!is_chinese(lang)) return name;
  const auto own = MUSIC_PRESET_ICON_TEXT().find(lang);
  const bool has_own = own != MUSIC_PRESET_ICON_TEXT().end();
  // Trimming makes a glyph of mere blanks count as none, so the name then stands without the two
  // leading blanks.
  const QString glyph = (has_own ? caption_or(own->second, preset.key, preset.icon) : preset.icon).trimmed();
  return glyph.isEmpty() ? name : glyph + QStringLiteral("  ") + name;
}

QString _palette_combo_display_name(const PaletteCombination& combo, std::string_view lang) {
  const QString key = combo.key.empty() ? QStringLiteral("combo") : QString::fromStdString(combo.key);
  if (is_chinese(lang)) return combo.name.isEmpty() ? key : combo.name;
  // The underscores must go before the capitals are set only for the look of the result;
  // title_case starts a new word at either character. The replacement works on a copy because key
  // is const.
  return title_case(QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

QString mode_label(std::string_view mode_key, std::string_view lang) {
  const CaptionMap* labels = language_map(MODE_LABELS(), lang);
  return labels ? caption_or(*labels, mode_key, qtext(mode_key)) : qtext(mode_key);
}

}  // namespace brilvane
