/*
 * Chooses the splash's language and hands out its texts. A language set in the settings wins if
 * the table has it; "system" or no real value passes the choice to the locale name, and anything
 * else falls back to English. The result is always a key of the table.
 */
#include "app/startup/splash_language.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "utils/build_info.h"

namespace brilvane {

const std::map<std::string, SplashTexts>& SPLASH_I18N() {
  // Built on the first call and kept until the process ends, so the references handed out stay
  // valid.
  static const std::map<std::string, SplashTexts> table{
      {"zh-CN",
       {{"title", std::string(APP_NAME)}, {"starting", "正在启动..."}, {"loading", "加载资源..."},
        {"init_ui", "初始化界面..."}, {"ready", "准备完成..."}, {"done", "启动完成..."}}},
      {"en-US",
       {{"title", std::string(APP_NAME)}, {"starting", "Starting..."}, {"loading", "Loading resources..."},
        {"init_ui", "Initializing UI..."}, {"ready", "Finalizing..."}, {"done", "Startup complete..."}}},
  };
  return table;
}

std::string _system_locale_to_lang(const std::string& locale_name) {
  std::string name = locale_name;
  std::replace(name.begin(), name.end(), '_', '-');
  name = lower(name);
  // "zh" covers the longer prefixes (zh-cn, zh-sg, zh-hans) and every other Chinese locale.
  return name.starts_with("zh") ? "zh-CN" : "en-US";
}

std::string _resolve_splash_lang(const Json& settings, const std::string& locale_name) {
  Json value = nullptr;
  if (settings.is_object() && settings.contains("language")) value = settings["language"];
  // Null, false, 0, "", [] and {} all count as "not set" and act like "system".
  const bool false_like = value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
                          (value.is_number() && value.get<double>() == 0.0) ||
                          (value.is_string() && value.get<std::string>().empty()) ||
                          ((value.is_array() || value.is_object()) && value.empty());
  const std::string language = false_like ? "system" : std::string(trim(text_of(value)));
  if (language == "system") return _system_locale_to_lang(locale_name);
  // The match is exact in case: "zh-CN" is found, "zh-cn" gives "en-US".
  return SPLASH_I18N().contains(language) ? language : "en-US";
}

const SplashTexts& _splash_text(const Json& settings, const std::string& locale_name) {
  // at() finds its key because the resolver returns only "zh-CN" or "en-US", both in the table.
  return SPLASH_I18N().at(_resolve_splash_lang(settings, locale_name));
}

std::string splash_entry(const SplashTexts& texts, const std::string& key, const std::string& fallback) {
  const auto found = texts.find(key);
  return found == texts.end() ? fallback : found->second;
}

}  // namespace brilvane
