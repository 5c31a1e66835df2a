// The language self-check over every language of the real tables, applied to real widgets by the
// real language step, and its verdict for tables and windows with faults.
#include "ui/support/language_self_check.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/support/recording_prompts.h"
#include "ui/text/language.h"
#include "ui/text/text_catalog.h"
#include "ui/text/texted_window.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Runs the self-check first on real widgets and tables, then on altered tables and on a window
// that misbehaves on purpose. The check sees a window only through four callbacks: read the
// language, apply one, take sample texts and get the active table. It applies the choices one
// after the other, samples the window after each and finally puts the user's language back. The
// desktop locale is pinned to German so that the "system" choice does not depend on the machine
// running the test.
const LocaleSource GERMAN_DESKTOP = [] { return std::string("de_DE"); };

// The self-check's view of a window built from the language step's widgets.
struct CheckedWindow {
  test::TextedWindow w;
  std::string language = "zh-CN";
  std::vector<std::string> applied;

  // The callbacks keep the address of this object, so it must outlive the returned host and must
  // not be moved.
  LanguageCheckHost host() {
    return {.language = [this] { return language; },
            .apply_language =
                [this](const std::string& code) {
                  // Set before the widgets are updated, because the language step below and the
                  // active table both read this member.
                  language = code;
                  applied.push_back(code);
                  _apply_i18n(w.widgets(), {language, "pc", false, false}, w, GERMAN_DESKTOP);
                },
            .samples = [this] {
              // The order is fixed: a problem is reported by position, with devices first and the
              // settings tooltip last.
              return I18nSamples{w.devices.text(),   w.rb_screen.text(), w.rb_music.text(), w.rb_palette.text(),
                                 w.rb_scene.text(),  w.env_check.text(), w.settings.toolTip()};
            },
            .active_text = [this]() -> const TextTable& { return _active_text(language, GERMAN_DESKTOP); }};
  }
};

TEST(LanguageSelfCheck, EveryLanguageOfTheInstalledTablesPasses) {
  BRILVANE_WIDGET_TEST([] {
    CheckedWindow window;
    test::RecordingPrompts prompts;
    QStringList log;
    // Applies "system", then the eleven languages, then the user's choice again, which makes 13
    // calls. The message counts only the eleven languages.
    _run_i18n_self_check(window.host(), [&](const QString& line) { log << line; }, prompts, nullptr);

    EXPECT_EQ(log, QStringList{"I18N check: PASS"});
    ASSERT_EQ(prompts.kinds(), QStringList{"report-ok"});
    EXPECT_EQ(prompts.boxes[0].title, _active_text("zh-CN").text("settings"));
    const QString expected = _active_text("zh-CN").text("i18n_check_pass")
                                 .replace("{count}", "11")
                                 .replace("{langs}", QString::fromUtf8("简体中文, English, 繁體中文, 日本語, 한국어, "
                                                                       "Deutsch, Français, Italiano, Español, "
                                                                       "Русский, Türkçe"));
    EXPECT_EQ(prompts.boxes[0].text, expected);
    // Every choice was applied, "system" included, and the user's language restored last.
    EXPECT_EQ(window.applied.size(), 13u);
    EXPECT_EQ(window.applied.front(), "system");
    EXPECT_EQ(window.applied.back(), "zh-CN");
    EXPECT_EQ(window.language, "zh-CN");
    EXPECT_EQ(window.w.devices.text(), _active_text("zh-CN").text("devices"));
  });
}

TEST(LanguageSelfCheck, TablesThatTranslateTooLittleAreReported) {
  LanguageData data = installed_language_data();
  // The language data holds only a pointer to its tables, so the map itself is copied. The faults
  // then go into the local copy, and the pointer is moved to it further down.
  std::map<std::string, TextTable, std::less<>> tables = *data.i18n;
  // Stays valid through the changes below, since a std::map keeps its other elements in place when
  // entries are added or erased.
  const TextTable& english = tables.at("en-US");
  tables["ja-JP"] = english;  // an exact copy: 0 of 7
  TextTable four = english, three = english;
  // A key counts as translated when its text differs from the English one. Four of the seven core
  // keys is enough and brings no report, while three of seven is too few.
  for (const char* key : {"devices", "settings", "audio_source", "music_presets"}) four.set(key, "x");
  for (const char* key : {"devices", "settings", "audio_source"}) three.set(key, "x");
  tables["ko-KR"] = four;
  tables["de-DE"] = three;
  tables.erase("tr-TR");  // missing: counts as empty, so every core key differs
  data.i18n = &tables;
  data.order.erase(std::find(data.order.begin(), data.order.end(), "it-IT"));
  data.labels.erase("ru-RU");
  data.labels.erase("fr-FR");
  // The missing labels are listed as fr-FR, ru-RU although ru-RU was erased first. The coverage
  // reports follow the language order, so ja-JP comes before de-DE.
  EXPECT_EQ(i18n_table_issues(data), (std::vector<QString>{"missing LANG_ORDER: it-IT",
                                                           "missing LANG_LABEL: fr-FR, ru-RU",
                                                           "ja-JP: low localization coverage (0/7)",
                                                           "de-DE: low localization coverage (3/7)"}));
}

TEST(LanguageSelfCheck, WindowFaultsFailTheCheckAndListAtMostTwelveIssues) {
  LanguageData data = installed_language_data();
  std::string language = "en-US";
  std::vector<std::string> applied;
  const LanguageCheckHost host{
      .language = [&] { return language; },
      .apply_language =
          [&](const std::string& code) {
            applied.push_back(code);
            // Thrown after the call was recorded but before the language changes, so the window
            // stays in the previous language and the check has to carry on with the next choice.
            if (code == "de-DE") throw std::out_of_range("no text for key 'devices'");
            language = code;
          },
      .samples = [&] {
        I18nSamples samples{"a", "b", "c", "d", "e", "f", "g"};
        // Blank space alone must count as empty text.
        samples[6] = "  ";  // the settings button lost its tooltip
        if (language == "ja-JP") samples[0] = "";
        return samples;
      },
      .active_text = [&]() -> const TextTable& { return _active_text(language); }};
  const I18nVerdict verdict = _collect_i18n_self_check(host, data);
  EXPECT_FALSE(verdict.ok);
  // With the placeholder emptied, what remains is the text before the details, so cutting it off
  // leaves one issue per line.
  const QString prefix = _active_text("en-US").text("i18n_check_fail").replace("{details}", "");
  ASSERT_TRUE(verdict.message.startsWith(prefix)) << verdict.message.toStdString();
  const QStringList details = verdict.message.mid(prefix.size()).split('\n');
  // Every choice loses a sample but de-DE, which fails to apply: 12 issues, all shown.
  ASSERT_EQ(details.size(), 12);
  // Each choice yields exactly one issue here, so the index is also the position of the choice:
  // "system" is 0, ja-JP 4 and de-DE 6.
  EXPECT_EQ(details[0], "system: empty text -> settings_tip");
  // Two empty samples of one language share a single issue line.
  EXPECT_EQ(details[4], "ja-JP: empty text -> devices, settings_tip");
  EXPECT_EQ(details[6], "de-DE: apply_i18n failed (no text for key 'devices')");
  // The user's language is restored even though one choice failed on the way.
  EXPECT_EQ(applied.back(), "en-US");

  data.order.push_back("xx-XX");  // one more failing choice: the thirteenth issue is counted, not shown
  const I18nVerdict more = _collect_i18n_self_check(host, data);
  EXPECT_TRUE(more.message.endsWith("\n... and 1 more")) << more.message.toStdString();
  // Twelve issues need 11 line breaks between them, and the closing count adds one more.
  EXPECT_EQ(more.message.count('\n'), prefix.count('\n') + 12);
}

}  // namespace
}  // namespace brilvane
