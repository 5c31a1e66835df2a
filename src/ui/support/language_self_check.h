#pragma once
// The language self-check of the settings dialog: every required language is offered and
// labelled, each language other than English really translates a set of core texts, and applying
// each language choice to the window leaves none of seven key widgets without text. The verdict
// is shown in a selectable message box and written to the window log as PASS or FAIL. The user's
// language is put back afterwards; the settings are not written. GUI thread only.
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/text_table.h"

class QWidget;

namespace brilvane {

class SupportPrompts;

inline constexpr std::array<std::string_view, 11> I18N_REQUIRED_LANGS{
    "zh-CN", "en-US", "zh-TW", "ja-JP", "ko-KR", "de-DE", "fr-FR", "it-IT", "es-ES", "ru-RU", "tr-TR"};
inline constexpr std::array<std::string_view, 7> I18N_CORE_KEYS{
    "devices", "settings", "audio_source", "music_presets", "control_all_devices", "check_i18n", "language"};
// A language translating fewer core keys than this is reported.
inline constexpr int I18N_MIN_TRANSLATED = 4;
inline constexpr size_t I18N_ISSUES_SHOWN = 12;
// The widget texts read after each language is applied, in this order.
inline constexpr std::array<std::string_view, 7> I18N_SAMPLE_NAMES{
    "devices", "mode_screen", "mode_music", "mode_palette", "mode_scene", "env_check", "settings_tip"};

using I18nSamples = std::array<QString, I18N_SAMPLE_NAMES.size()>;

// The language data the check examines (the real tables by default).
struct LanguageData {
  std::vector<std::string> order;                            // the language choices, "system" included
  std::map<std::string, QString, std::less<>> labels;        // choice -> native name
  const std::map<std::string, TextTable, std::less<>>* i18n;  // language -> texts
};
LanguageData installed_language_data();

// The issues of the tables themselves: required languages missing from the order or the labels,
// and languages that translate too few core keys.
std::vector<QString> i18n_table_issues(const LanguageData& data);

// What the check needs of the window.
struct LanguageCheckHost {
  std::function<std::string()> language;  // the stored language setting
  // Sets the language setting and applies its texts to the whole window; may throw.
  std::function<void(const std::string& language)> apply_language;
  // The seven sample texts, in I18N_SAMPLE_NAMES order (the settings button's is its tooltip).
  std::function<I18nSamples()> samples;
  std::function<const TextTable&()> active_text;
};

struct I18nVerdict {
  bool ok = false;
  QString message;
};

// Runs the check (every language choice applied in turn, the user's restored) and builds the
// verdict in the restored language.
I18nVerdict _collect_i18n_self_check(const LanguageCheckHost& host, const LanguageData& data = installed_language_data());

// Runs the check, writes "I18N check: PASS" or "I18N check: FAIL" to the window log, then shows the
// verdict over `parent`, or over the dialog open over it.
void _run_i18n_self_check(const LanguageCheckHost& host, const std::function<void(const QString&)>& log,
                          SupportPrompts& prompts, QWidget* parent);

}  // namespace brilvane
