/*
 * Maps stored language settings and desktop locale names to the codes of the text tables.
 * _resolve_lang is the entry: only "system" asks the locale source, and the answer is matched by
 * prefix, ending in the fallback language when nothing fits.
 */
#include "ui/text/language.h"

#include <QLocale>
#include <algorithm>

#include "ui/text/text_table.h"
#include "utils/json_convert.h"

namespace brilvane {

QString lang_label(std::string_view code) {
  for (const auto& [lang, label] : LANG_LABEL)
    if (lang == code) return qtext(label);
  return qtext(code);
}

bool is_table_lang(std::string_view code) {
  return std::find(TABLE_LANGS.begin(), TABLE_LANGS.end(), code) != TABLE_LANGS.end();
}

std::string system_locale_name() { return QLocale::system().name().toStdString(); }

std::string lang_of_locale_name(std::string_view locale_name) {
  // The first match wins, so the two longer Chinese prefixes must stay ahead of "zh". "zh_HK"
  // becomes "zh_hk" and gives "zh-TW"; "zh_SG" passes both and gives "zh-CN".
  static constexpr std::pair<std::string_view, std::string_view> prefixes[] = {
      {"zh_tw", "zh-TW"}, {"zh_hk", "zh-TW"}, {"zh", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"de", "de-DE"},
      {"fr", "fr-FR"},    {"it", "it-IT"},    {"es", "es-ES"}, {"tr", "tr-TR"}, {"ru", "ru-RU"},
  };
  const std::string name = lower(locale_name);
  for (const auto& [prefix, lang] : prefixes)
    if (name.starts_with(prefix)) return std::string(lang);
  return std::string(FALLBACK_LANG);
}

std::string _system_locale_to_lang(const LocaleSource& locale) {
  // An empty source counts as an empty locale name, which leads to the fallback; calling it would
  // throw.
  return lang_of_locale_name(locale ? locale() : std::string());
}

std::string _resolve_lang(std::string_view code, const LocaleSource& locale) {
  if (code == "system") return _system_locale_to_lang(locale);
  return std::string(is_table_lang(code) ? code : FALLBACK_LANG);
}

}  // namespace brilvane
