#pragma once
// The store of the user's settings document: one JSON object kept in default_settings.json in the
// per-user config folder, with the shipped copy beside the executable as the first-run fallback.
// The store neither checks nor completes the document; each reader applies its own defaults.
//
// The user may edit the file by hand while the program runs: a save writes what the run changed
// since it last read or wrote the file over what the file holds now (app/settings_merge.h), never
// the run's whole document, so keys the run did not change keep the user's values.
//
// Thread safety: load(), save(), reread() and settings() may be called from any thread; they are
// serialised by one lock, so a reader never sees a half-replaced document or file.
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

inline constexpr const char* SETTINGS_FILE_NAME = "default_settings.json";

// The largest settings file read, and so written: real ones hold a few kilobytes.
inline constexpr uintmax_t SETTINGS_MAX_BYTES = 4 * 1024 * 1024;

// The two folders the store works in.
struct SettingsLocations {
  std::filesystem::path user_config_dir;     // holds the user's document and the reset marker
  std::filesystem::path bundled_config_dir;  // the shipped configuration folder

  // user_config_dir() and bundled_config_dir() of the running program.
  static SettingsLocations standard();
};

// What tells a settings file's content from another as the store last saw it: a file replaced (an
// editor's save) is another inode, one rewritten in place has another size or modification time.
struct SettingsFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const SettingsFileStamp& other) const;
};

// Receives one line for the debug console. The default writes it to standard error.
using SettingsLog = std::function<void(const std::string& line)>;

class SettingsManager {
 public:
  // Sets the paths, starts with an empty document, runs the one-time install reset (see
  // app/install_reset.h) and removes the temporary files of saves that a killed process left.
  // Reports no failure.
  explicit SettingsManager(SettingsLocations locations = SettingsLocations::standard(), SettingsLog log = {});

  // Reads the user's document, or the shipped copy when the user's file does not exist (a link to
  // nothing included) or gives nothing, as at a first start. One bad value costs only itself: a
  // byte that is not valid UTF-8 or a control byte inside a text reads as U+FFFD, and a number
  // beyond a double's range or not finite, or a value nested deeper than JSON_MAX_DEPTH, as missing;
  // a backslash that starts no escape keeps the characters typed, and a control byte between values
  // is skipped (see parse_json_text_salvaging). A user file that is unreadable, larger than
  // SETTINGS_MAX_BYTES, empty, not JSON or not an object gives the shipped copy (or an empty
  // document when that gives nothing either). Such a file (a blank one aside), and one read only
  // after repairs, is kept as "default_settings.json.corrupt-<UTC time>" before the next save
  // replaces it, so the user's bytes are never lost: copied, or moved there when it cannot be read
  // (where it cannot be moved either, the save says so once and replaces it). A folder, a device or
  // a pipe in the file's place (or at the end of its link), and a path that cannot be followed (a
  // loop of links), give the shipped copy too and are left alone. The file is reached as a save
  // reaches it (platform/owned_files.h): under root, a file behind a link to what the link's owner
  // does not own reads as missing (the refusal told once there) and is never kept aside. Each
  // finding is logged in one line, once however often it is loaded. Stores the result as the
  // current document and returns it. Never throws.
  Json load();

  // Saves the run's `document`: what it changed since the document last loaded or saved (the
  // run's own, not a reread's), laid over what the user's file holds now, is written to the file,
  // creating the folder, through a temporary file and a rename so the old file stays intact on any
  // failure; a user file that is a link is written through to its target and stays a link (see
  // StagedFile). A file that gives nothing where it changed since this run last read or wrote it
  // may be in the middle of being written: it is read again for up to SETTLE_READS × SETTLE_PAUSE
  // first. One that still gives nothing (missing, blank, broken, too large) has the changes laid
  // over what it held when last read or written instead, and one that holds anything, or was read
  // only after repairs, is kept aside first as load() tells: nothing of either side is lost. A file
  // replaced or rewritten while the new one is made is merged with anew (up to SAVE_LOOKS times).
  // A number that is not finite is not written (see without_non_finite). What is written always
  // reads back whole at the next start: a document whose text would pass SETTINGS_MAX_BYTES is
  // refused. Returns the document the file now holds, which becomes the current document.
  // Throws std::invalid_argument when `document` is not an object, std::runtime_error when the
  // text is too large, std::filesystem::filesystem_error when the folder or file cannot be written
  // (a folder or device in the file's place included), nlohmann::json::type_error when a text is
  // not valid UTF-8; on any failure the current document is unchanged, and so is the file, but for
  // its being kept aside. A failure is the caller's to tell: nothing is logged for it here.
  Json save(const Json& document);

  // Reads the user's file again as it stands now (a hand edit made while the program runs) and
  // returns its document, which becomes the current document; none, and nothing changed, where
  // it gives nothing usable now (missing, being written, broken: a save then keeps both sides, see
  // above). What the next save counts as the run's changes stays as it was. Never throws.
  std::optional<Json> reread();

  // The document the user's file held when last read or written (empty after construction; the
  // shipped copy while the user's file gives nothing).
  Json settings() const;

  // How long a save waits for a file in the middle of being written: SETTLE_READS reads,
  // SETTLE_PAUSE apart.
  static constexpr int SETTLE_READS = 20;
  static constexpr std::chrono::milliseconds SETTLE_PAUSE{50};
  static constexpr int SAVE_LOOKS = 3;

  const std::filesystem::path& config_path() const { return config_path_; }
  const std::filesystem::path& fallback_config_path() const { return fallback_config_path_; }

 private:
  struct StagedSave;

  void reset_user_config_for_new_install();
  // The merged document of save(), staged and synced, ready to be renamed; caller holds the lock.
  StagedSave stage_merged(const Json& written);
  // Keeps the user file aside (when it still exists): a copy, or the file itself moved when it
  // cannot be copied. Returns the line that tells it; caller holds the lock.
  std::optional<std::string> keep_user_file();

  std::filesystem::path config_path_;
  std::filesystem::path fallback_config_path_;
  SettingsLocations locations_;
  SettingsLog log_;

  mutable std::mutex mutex_;
  Json settings_ = Json::object();      // the file's document when last read or written
  Json run_document_ = Json::object();  // the run's document as last loaded or saved: the base of its changes
  std::optional<SettingsFileStamp> file_stamp_;  // the user file's when last read or written; none: absent
  std::string last_reading_line_;       // the load's finding last logged
};

}  // namespace brilvane
