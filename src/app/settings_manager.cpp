// Minimal stand-in; replaced by the real module.
#include "app/settings_manager.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace brilvane {
namespace {
std::filesystem::path default_config_path() {
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/Brilvane/config/default_settings.json";
}
}  // namespace

SettingsManager::SettingsManager() : SettingsManager(default_config_path()) {}
SettingsManager::SettingsManager(std::filesystem::path path) : config_path(std::move(path)) {}

Json& SettingsManager::load() {
  std::ifstream in(config_path);
  // With exceptions switched off, malformed text parses to a discarded value, which is no object,
  // so the next line turns it into an empty document just as it does a JSON array.
  Json parsed = in ? Json::parse(in, nullptr, false) : Json::object();
  settings = parsed.is_object() ? std::move(parsed) : Json::object();
  return settings;
}

void SettingsManager::save(const Json& document) {
  std::error_code ec;
  std::filesystem::create_directories(config_path.parent_path(), ec);
  // The temporary file sits beside the target, so the rename stays within one file system and
  // swaps the whole document in.
  const auto temporary = std::filesystem::path(config_path).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump(2);
    if (!out.flush()) throw std::runtime_error("settings not written: " + temporary.string());
  }
  std::filesystem::rename(temporary, config_path);
  // load() hands out a reference to this very member, so a caller may pass it straight back.
  if (&document != &settings) settings = document;
}

}  // namespace brilvane
