#include "app/settings/settings_manager.h"

#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/settings/install_reset.h"
#include "platform/open_files.h"
#include "utils/atomic_file.h"
#include "utils/json_text.h"
#include "utils/path_utils.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// Settings documents are written with CR LF line ends, as users' existing files have them.
constexpr std::string_view SETTINGS_NEWLINE = "\r\n";

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

void log_to_stderr(const std::string& line) { std::cerr << line << '\n'; }

std::string folder_in_the_way_line(const fs::path& path) {
  return "[settings] " + path.string() +
         " is a folder, not a settings file: the settings start empty and cannot be saved until it is "
         "moved away";
}

}  // namespace

SettingsLocations SettingsLocations::standard() {
  return {brilvane::user_config_dir(), brilvane::bundled_config_dir()};
}

SettingsManager::SettingsManager(SettingsLocations locations, SettingsLog log)
    : config_path_(locations.user_config_dir / SETTINGS_FILE_NAME),
      fallback_config_path_(locations.bundled_config_dir / SETTINGS_FILE_NAME),
      locations_(std::move(locations)),
      log_(log ? std::move(log) : SettingsLog(log_to_stderr)) {
  reset_user_config_for_new_install();
  if (const int removed = remove_stale_staged_files(config_path_); removed > 0) {
    log_("[settings] removed " + std::to_string(removed) + " temporary file(s) of interrupted saves");
  }
}

void SettingsManager::reset_user_config_for_new_install() {
  const InstallResetResult result = brilvane::reset_user_config_for_new_install(
      locations_.bundled_config_dir, locations_.user_config_dir, files_open_in_this_process());
  if (result.outcome == InstallResetOutcome::completed) {
    log_("[settings] new installation: the user config folder was reset from the shipped copy");
  } else if (result.outcome == InstallResetOutcome::failed) {
    log_("[settings] install reset stopped, retried at next start: " + result.error);
  }
}

Json SettingsManager::load() {
  std::unique_lock lock(mutex_);
  std::error_code probe;
  const bool user_file_exists = fs::exists(config_path_, probe);
  const fs::path& chosen = user_file_exists ? config_path_ : fallback_config_path_;

  Json document = Json::object();
  bool unreadable = false;
  bool repaired = false;
  const bool folder_in_the_way = user_file_exists && fs::is_directory(config_path_, probe);
  if (folder_in_the_way) {
    // Nothing to read and nothing to keep aside: saves fail until the folder is moved.
  } else if (fs::exists(chosen, probe)) {
    // One bad byte or number costs only its own value, not the user's whole document.
    const auto text = read_utf8_file(chosen, BadUtf8::keep);
    if (!text) {
      unreadable = true;
    } else if (!trim(*text).empty()) {
      auto parsed = parse_json_text_salvaging(*text);
      if (parsed && parsed->document.is_object()) {
        document = std::move(parsed->document);
        repaired = parsed->repaired;
      } else {
        unreadable = true;
      }
    }
  }
  // The next save would replace the user's bytes with what could be read of them: keep them first.
  user_file_to_keep_ = (unreadable || repaired) && user_file_exists;
  settings_ = document;
  const bool report_folder = folder_in_the_way && note_problem(folder_in_the_way_line(config_path_));
  lock.unlock();

  if (report_folder) log_(folder_in_the_way_line(config_path_));
  if (unreadable && user_file_exists) {
    log_("[settings] " + config_path_.string() +
         " is unreadable or not a JSON object; starting from an empty document, the file is kept "
         "aside before the next save");
  } else if (repaired && user_file_exists) {
    log_("[settings] " + config_path_.string() +
         " holds bytes that are not UTF-8 or numbers that are not finite; those values take their "
         "defaults, the file is kept aside before the next save");
  }
  return document;
}

void SettingsManager::save(const Json& document) {
  if (!document.is_object()) throw std::invalid_argument("the settings document must be a JSON object");
  std::optional<fs::path> kept;
  try {
    // Other programs read the file too: JSON knows no NaN or Infinity.
    Json written = without_non_finite(document);
    const std::string text = dump_json_text(written, SETTINGS_NEWLINE);
    std::lock_guard lock(mutex_);
    fs::create_directories(config_path_.parent_path());
    if (user_file_to_keep_) kept = keep_user_file();
    write_file_atomically(config_path_, text);
    settings_ = std::move(written);
    last_problem_.clear();
  } catch (const std::exception& e) {
    std::error_code probe;
    const std::string line = fs::is_directory(config_path_, probe)
                                 ? folder_in_the_way_line(config_path_)
                                 : "[settings] saving " + config_path_.string() + " failed: " + e.what();
    std::unique_lock lock(mutex_);
    const bool report = note_problem(line);
    lock.unlock();
    if (report) log_(line);
    throw;
  }
  if (kept) log_("[settings] kept the settings file as it was read as " + kept->string());
}

bool SettingsManager::note_problem(const std::string& line) {
  if (line == last_problem_) return false;
  last_problem_ = line;
  return true;
}

std::optional<fs::path> SettingsManager::keep_user_file() {
  std::optional<fs::path> kept;
  std::error_code probe;
  if (fs::is_regular_file(config_path_, probe)) {
    const std::string base = config_path_.filename().string() + ".corrupt-" + utc_stamp();
    kept = config_path_.parent_path() / base;
    for (int n = 2; fs::exists(*kept, probe); ++n) {
      kept = config_path_.parent_path() / (base + "-" + std::to_string(n));
    }
    fs::copy_file(config_path_, *kept);
  }
  user_file_to_keep_ = false;
  return kept;
}

Json SettingsManager::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

}  // namespace brilvane
