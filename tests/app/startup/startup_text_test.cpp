/*
 * Checks the small text decisions made at startup: the splash language and its texts, the Qt
 * logging rules, and which Qt messages are dropped. Each function is called directly with plain
 * values, so no window or environment variable is needed.
 */
#include <gtest/gtest.h>

#include "app/startup/splash_language.h"
#include "app/startup/startup_environment.h"

namespace brilvane {
namespace {

TEST(SplashLanguage, SettingsAndLocaleTable) {
  // A missing, null, empty or "system" language leaves the choice to the locale, where any zh form
  // gives zh-CN. Any other value decides by itself, and only zh-CN, once trimmed, gives Chinese:
  // "System" and 5 give en-US even under zh_CN. Settings that are not an object, such as [1],
  // count as empty.
  const struct {
    const char* settings;
    const char* locale;
    const char* lang;
  } cases[] = {
      {R"({"language": "zh-CN"})", "en_US", "zh-CN"},
      {R"({"language": " zh-CN "})", "en_US", "zh-CN"},
      {R"({"language": "en-US"})", "zh_CN", "en-US"},
      {R"({"language": "zh-TW"})", "zh_TW", "en-US"},
      {R"({"language": "ja-JP"})", "zh_CN", "en-US"},
      {R"({"language": "System"})", "zh_CN", "en-US"},
      {R"({"language": 5})", "zh_CN", "en-US"},
      {R"({"language": "system"})", "zh_CN", "zh-CN"},
      {R"({})", "zh_TW", "zh-CN"},
      {R"({"language": null})", "zh_HK", "zh-CN"},
      {R"({"language": ""})", "zh_SG", "zh-CN"},
      {R"({"language": false})", "en_GB", "en-US"},
      {R"({})", "ja_JP", "en-US"},
      {R"({})", "", "en-US"},
      {R"([1])", "zh", "zh-CN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_resolve_splash_lang(Json::parse(c.settings), c.locale), c.lang) << c.settings << " " << c.locale;
}

TEST(SplashLanguage, TextsCarryTheApplicationNameInBothLanguages) {
  EXPECT_EQ(_splash_text(Json::parse(R"({"language": "zh-CN"})"), "").at("loading"), "加载资源...");
  EXPECT_EQ(_splash_text(Json::object(), "en_US").at("done"), "Startup complete...");
  EXPECT_EQ(SPLASH_I18N().at("zh-CN").at("title"), "Brilvane");
  EXPECT_EQ(SPLASH_I18N().at("en-US").at("title"), "Brilvane");
  // An entry missing from the table falls back to the text passed in.
  EXPECT_EQ(splash_entry({}, "ready", "Finalizing..."), "Finalizing...");
}

TEST(QtLoggingRules, AppendedNeverReplaced) {
  const std::string rules(REQUIRED_QT_LOGGING_RULES);
  EXPECT_EQ(extended_logging_rules(std::nullopt), rules);
  EXPECT_EQ(extended_logging_rules("   "), rules);
  EXPECT_EQ(extended_logging_rules(" my.rule=true "), "my.rule=true;" + rules);
  // Rules already present are added again, not detected. The required ones come last because Qt
  // lets a later matching rule win.
  EXPECT_EQ(extended_logging_rules(rules), rules + ";" + rules);
}

TEST(QtMessageFilter, DropsOnlyTheKnownNoisyMessages) {
  EXPECT_TRUE(is_noisy_qt_message("qt.qpa.window: SetProcessDpiAwarenessContext() failed: access denied"));
  // The known text may stand anywhere in the message, but its letter case must match, as the next
  // check shows.
  EXPECT_TRUE(is_noisy_qt_message("x QWindowsBackingStore::flush: GetDC failed y"));
  EXPECT_FALSE(is_noisy_qt_message("qwindowsbackingstore::flush: getdc failed"));
  EXPECT_FALSE(is_noisy_qt_message("QFont: something else"));
}

}  // namespace
}  // namespace brilvane
