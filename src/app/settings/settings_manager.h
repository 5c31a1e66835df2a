#pragma once
// The store of the user's settings document: one JSON object kept in default_settings.json in the
// per-user config folder, with the shipped copy beside the executable as the first-run fallback.
// The store neither checks nor completes the document; each reader applies its own defaults.
//
// Thread safety: load(), save() and settings() may be called from any thread; they are serialised
// by one lock, so a reader never sees a half-replaced document or file.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

inline constexpr const char* SETTINGS_FILE_NAME = "default_settings.json";

// The two folders the store works in.
struct SettingsLocations {
  std::filesystem::path user_config_dir;     // holds the user's document and the reset marker
  std::filesystem::path bundled_config_dir;  // the shipped configuration folder

  // user_config_dir() and bundled_config_dir() of the running program.
  static SettingsLocations standard();
};

// Receives one line for the debug console. The default writes it to standard error.
using SettingsLog = std::function<void(const std::string& line)>;

class SettingsManager {
 public:
  // Sets the paths, starts with an empty document, runs the one-time install reset (see
  // app/install_reset.h) and removes the temporary files of saves that a killed process left.
  // Reports no failure.
  explicit SettingsManager(SettingsLocations locations = SettingsLocations::standard(), SettingsLog log = {});

  // Reads the user's document, or the shipped copy when the user's file does not exist. One bad
  // value costs only itself: a byte that is not valid UTF-8 reads as U+FFFD, and a number beyond a
  // double's range or not finite as missing (see parse_json_text_salvaging). A user file
  // that is unreadable, empty, not JSON (nesting deeper than JSON_MAX_DEPTH included) or not an
  // object gives an empty document (the shipped copy is not consulted). Such a file, and one read
  // only after repairs, is kept as "default_settings.json.corrupt-<UTC time>" before the next save
  // replaces it, so the user's bytes are never lost. A folder in the file's place gives an empty
  // document too, and one log line that says so. Stores the result as the current document and
  // returns it. Never throws.
  Json load();

  // Writes `document` whole to the user's file, creating the folder, through a temporary file and a
  // rename so the old file stays intact on any failure; then stores it as the current document.
  // A number that is not finite is not written (see without_non_finite).
  // Throws std::invalid_argument when `document` is not an object, std::filesystem::filesystem_error
  // when the folder or file cannot be written, nlohmann::json::type_error when a text is not valid
  // UTF-8; on any failure the current document is unchanged. A failed write is also logged: one
  // line per distinct failure until a save succeeds again.
  void save(const Json& document);

  // The document last loaded or saved (empty after construction).
  Json settings() const;

  const std::filesystem::path& config_path() const { return config_path_; }
  const std::filesystem::path& fallback_config_path() const { return fallback_config_path_; }

 private:
  void reset_user_config_for_new_install();
  // Copies the user file aside (when it still exists) and returns where; caller holds the lock.
  std::optional<std::filesystem::path> keep_user_file();
  // True when `line` differs from the problem last reported; caller holds the lock.
  bool note_problem(const std::string& line);

  std::filesystem::path config_path_;
  std::filesystem::path fallback_config_path_;
  SettingsLocations locations_;
  SettingsLog log_;

  mutable std::mutex mutex_;
  Json settings_ = Json::object();
  bool user_file_to_keep_ = false;  // unreadable or repaired: set by load, cleared once kept aside
  std::string last_problem_;           // the failure last logged; cleared by a successful save
};

}  // namespace brilvane
