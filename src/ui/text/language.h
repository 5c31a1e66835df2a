#pragma once
// The interface languages: their codes, the order and labels of the language choice, and the
// resolution of a stored language setting to the code of a language that has texts. "system"
// follows the desktop's locale, read through an injectable locale source so that tests do not
// depend on the machine. Pure functions apart from the default locale source; nothing is cached,
// so "system" reads the locale at every call.
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace brilvane {

// The eleven languages that have texts, in the order of the language choice.
inline constexpr std::array<std::string_view, 11> TABLE_LANGS{
    "zh-CN", "en-US", "zh-TW", "ja-JP", "ko-KR", "de-DE", "fr-FR", "it-IT", "es-ES", "ru-RU", "tr-TR"};

// The language whose texts show where another has none, and the one of unknown codes and locales.
inline constexpr std::string_view FALLBACK_LANG = "en-US";

// The language choice: "system" first, then the eleven table languages.
inline constexpr std::array<std::string_view, 12> LANG_ORDER{
    "system", "zh-CN", "en-US", "zh-TW", "ja-JP", "ko-KR", "de-DE", "fr-FR", "it-IT", "es-ES", "ru-RU", "tr-TR"};

// Code -> the label the choice shows for it: each language under its own name, in every language.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> LANG_LABEL{{
    {"system", "System"},
    {"zh-CN", "简体中文"},
    {"en-US", "English"},
    {"zh-TW", "繁體中文"},
    {"ja-JP", "日本語"},
    {"ko-KR", "한국어"},
    {"de-DE", "Deutsch"},
    {"fr-FR", "Français"},
    {"it-IT", "Italiano"},
    {"es-ES", "Español"},
    {"ru-RU", "Русский"},
    {"tr-TR", "Türkçe"},
}};

// The label of a language choice; the code itself when LANG_LABEL has none.
QString lang_label(std::string_view code);

bool is_table_lang(std::string_view code);

// Gives the user's locale name, language and region joined by an underscore ("zh_TW"), or "".
using LocaleSource = std::function<std::string()>;

// The desktop's locale (QLocale::system(): LC_ALL, LC_MESSAGES or LANG on Linux).
std::string system_locale_name();

// The table language of a locale name, by prefix of its lower-cased form: zh_tw and zh_hk give
// "zh-TW", every other Chinese locale "zh-CN"; ja, ko, de, fr, it, es, tr and ru their one table
// whatever the region; anything else, the empty name included, "en-US".
std::string lang_of_locale_name(std::string_view locale_name);

// The table language of the user's locale.
std::string _system_locale_to_lang(const LocaleSource& locale = system_locale_name);

// Always one of TABLE_LANGS: "system" (exactly) follows the locale, a table language stays as it
// is, anything else ("System", "en", "zh_CN", "") gives "en-US".
std::string _resolve_lang(std::string_view code, const LocaleSource& locale = system_locale_name);

}  // namespace brilvane
