#pragma once
// The start-up splash's texts (Simplified Chinese and English only) and the choice between them:
// the settings document's top-level `language`, or the user's locale when it says "system".
// Pure functions.
#include <map>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

// Language code -> text map with the keys title, starting, loading, init_ui, ready, done.
using SplashTexts = std::map<std::string, std::string>;
const std::map<std::string, SplashTexts>& SPLASH_I18N();

// "zh-CN" for every Chinese locale name ("zh", "zh_CN", "zh-TW", … any case), else "en-US".
std::string _system_locale_to_lang(const std::string& locale_name);

// "zh-CN" or "en-US" from the settings document and the user's locale name.
std::string _resolve_splash_lang(const Json& settings, const std::string& locale_name);

// The text map of that language.
const SplashTexts& _splash_text(const Json& settings, const std::string& locale_name);

// The entry for `key`, or `fallback` when the map lacks it.
std::string splash_entry(const SplashTexts& texts, const std::string& key, const std::string& fallback);

}  // namespace brilvane
