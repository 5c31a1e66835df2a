// Resolution of the language setting and the locale to a language that has texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.h"
#include "ui/text/language.h"

namespace brilvane {
namespace {

// The name is captured by copy, so the returned source keeps its own text after the argument is
// gone.
LocaleSource fixed_locale(std::string name) {
  return [name] { return name; };
}

// Only the setting "system" consults the locale, whose case does not matter: "ZH_tw" gives zh-TW.
// Other settings must match a code letter for letter, so "System", "fr", "zh_CN" and " ja-JP" all
// end at en-US, even where the locale alone would have found a language.
TEST(LanguageResolution, SettingAndLocaleTable) {
  const struct {
    const char* setting;
    const char* locale;
    const char* lang;
  } cases[] = {
      {"system", "zh_HK", "zh-TW"},  {"system", "zh_TW", "zh-TW"}, {"system", "ZH_tw", "zh-TW"},
      {"system", "zh_CN", "zh-CN"},  {"system", "zh_SG", "zh-CN"}, {"system", "zh_MO", "zh-CN"},
      {"system", "zh", "zh-CN"},     {"system", "ja_JP", "ja-JP"}, {"system", "ko_KR", "ko-KR"},
      {"system", "de_CH", "de-DE"},  {"system", "de_AT", "de-DE"}, {"system", "fr_CA", "fr-FR"},
      {"system", "it_IT", "it-IT"},  {"system", "es_MX", "es-ES"}, {"system", "ru_RU", "ru-RU"},
      {"system", "tr_TR", "tr-TR"},  {"system", "pt_BR", "en-US"}, {"system", "en_GB", "en-US"},
      {"system", "", "en-US"},       {"system", "C", "en-US"},     {"fr-FR", "zh_TW", "fr-FR"},
      {"fr-FR", "", "fr-FR"},        {"zh-TW", "en_US", "zh-TW"},  {"System", "zh_CN", "en-US"},
      {"fr", "fr_FR", "en-US"},      {"", "zh_CN", "en-US"},       {"xx-YY", "ja_JP", "en-US"},
      {"zh_CN", "zh_CN", "en-US"},   {"en", "de_DE", "en-US"},     {" ja-JP", "ja_JP", "en-US"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_resolve_lang(c.setting, fixed_locale(c.locale)), c.lang) << c.setting << " / " << c.locale;
}

TEST(LanguageResolution, SystemReadsTheLocaleAtEveryCall) {
  std::string locale = "ja_JP";
  // The capture is by reference, so assigning `locale` below changes what the source returns. A
  // result kept from the first call would still read ja-JP at the second.
  const LocaleSource source = [&] { return locale; };
  EXPECT_EQ(_resolve_lang("system", source), "ja-JP");
  locale = "ko_KR";
  EXPECT_EQ(_resolve_lang("system", source), "ko-KR");
  // A default-constructed source counts as an unknown locale.
  EXPECT_EQ(_system_locale_to_lang(LocaleSource()), "en-US");
}

TEST(LanguageResolution, DesktopLocaleFollowsTheEnvironment) {
  // A child process started afresh, so that Qt reads the system locale for the first time after
  // LANG is set: a forked child would keep what an earlier test in this process already read.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The flag belongs to the whole process, hence the saved style put back after the check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("LANGUAGE");
        ::setenv("LANG", "zh_TW.UTF-8", 1);
        std::exit(system_locale_name() == "zh_TW" && _resolve_lang("system") == "zh-TW" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// "system" comes first, which moves each language one place on: TABLE_LANGS[0] is LANG_ORDER[1].
// Order and labels must be extended together.
TEST(LanguageChoice, OrderAndLabels) {
  ASSERT_EQ(LANG_ORDER.size(), 12u);
  EXPECT_EQ(LANG_ORDER.front(), "system");
  EXPECT_EQ(LANG_ORDER.back(), "tr-TR");
  for (size_t i = 0; i < TABLE_LANGS.size(); ++i) {
    EXPECT_EQ(LANG_ORDER[i + 1], TABLE_LANGS[i]);
    EXPECT_EQ(LANG_LABEL[i + 1].first, TABLE_LANGS[i]);
  }
  EXPECT_EQ(lang_label("system"), "System");
  EXPECT_EQ(lang_label("zh-TW"), QString::fromUtf8("繁體中文"));
  EXPECT_EQ(lang_label("ru-RU"), QString::fromUtf8("Русский"));
  // A code without a label is shown as it is.
  EXPECT_EQ(lang_label("xx-YY"), "xx-YY");
}

}  // namespace
}  // namespace brilvane
