#pragma once
// Minimal stand-in; replaced by the real module.
// The settings document store: load gives the stored document itself, save writes it whole.
#include <filesystem>

#include "utils/json_convert.h"

namespace brilvane {

class SettingsManager {
 public:
  SettingsManager();  // the default per-user location
  explicit SettingsManager(std::filesystem::path config_path);

  // The document last loaded; never fails (an unreadable file gives an empty object).
  Json& load();
  // Writes the document atomically; throws std::runtime_error on failure.
  void save(const Json& document);

  std::filesystem::path config_path;
  Json settings = Json::object();
};

}  // namespace brilvane
