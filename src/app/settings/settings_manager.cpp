#include "app/settings/settings_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/settings/install_reset.h"
#include "app/settings/settings_merge.h"
#include "platform/open_files.h"
#include "platform/owned_files.h"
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

// A name beside `file_name` in `folder`, held open, for a copy kept aside, one that nothing holds yet.
std::string unused_name(const OpenFolder& folder, const std::string& file_name) {
  const std::string base = file_name + ".corrupt-" + utc_stamp();
  std::string name = base;
  struct stat info {};
  for (int n = 2; ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0; ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

// Closes a descriptor at the end of its scope.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() {
    if (fd >= 0) ::close(fd);
  }
};

// What one settings file gave.
enum class FileReading {
  absent,      // no file (a link to nothing included)
  read,        // read whole
  repaired,    // read after repairs: bad bytes replaced, bad values left out
  empty,       // only white space
  unreadable,  // cannot be read, not JSON, or not an object
  unreachable, // its path cannot be followed (a loop of links, a folder on the way closed to the user)
  too_large,   // larger than SETTINGS_MAX_BYTES
  folder,      // a folder in the file's place
  not_a_file,  // a device, a pipe or a socket (or a link to one)
};

SettingsFileStamp stamp_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The stamp of what stands at the reached name; none where nothing does.
std::optional<SettingsFileStamp> stamp_at(const ReachedName& reached) {
  struct stat info {};
  if (!reached.folder.is_open() ||
      ::fstatat(reached.folder.fd(), reached.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return stamp_of(info);
}

// The stamp of what stands at `path`'s name now, its links followed as a read follows them.
std::optional<SettingsFileStamp> stamp_now(const fs::path& path) { return stamp_at(ReachedName(path)); }

struct SettingsFile {
  FileReading reading = FileReading::absent;
  Json document = Json::object();  // what was read; empty unless read or repaired
  std::string error;               // why the path cannot be followed, when unreachable
  std::optional<SettingsFileStamp> stamp;  // of what stood at the name when read; none: nothing

  bool usable() const { return reading == FileReading::read || reading == FileReading::repaired; }
};

// What a file in the middle of being written reads as: a rewrite in place empties it first, an
// editor may move the old file away before it writes the new one, and half a document is no JSON.
bool maybe_being_written(FileReading reading) {
  return reading == FileReading::absent || reading == FileReading::empty || reading == FileReading::unreadable;
}

// A file that gives less than its bytes: kept aside before a save replaces it.
bool to_keep(FileReading reading) {
  return reading == FileReading::repaired || reading == FileReading::unreadable || reading == FileReading::too_large;
}

SettingsFile read_settings_file(const fs::path& path) {
  // Reached as a save reaches it: under root, a link to what its owner does not own is refused
  // (told once) and the file reads as missing, so nothing of it is shown, kept or copied.
  const ReachedName reached(path);
  const ClosedAtEnd file{reached.open_to_read(RefusedSecondName::replaced)};
  if (file.fd < 0) {
    const int error = errno;
    switch (error) {
      case ENOENT:
      case ENOTDIR:
      case LINK_REFUSED: return {};
      case EISDIR: return {FileReading::folder};
      case EINVAL: return {FileReading::not_a_file};
      default: {
        // A file whose very entry cannot be looked at cannot be reached; one that is there but
        // cannot be opened is unreadable.
        const std::optional<SettingsFileStamp> entry = stamp_at(reached);
        if (!entry || error == ELOOP)
          return {FileReading::unreachable, Json::object(), std::generic_category().message(error)};
        return {FileReading::unreadable, Json::object(), {}, entry};
      }
    }
  }
  struct stat info {};
  const std::optional<SettingsFileStamp> stamp =
      ::fstat(file.fd, &info) == 0 ? std::optional(stamp_of(info)) : std::nullopt;
  // Refused unread: such a file is no settings document, and reading and writing it back at every
  // save would cost seconds and hundreds of megabytes.
  if (stamp && static_cast<uintmax_t>(info.st_size) > SETTINGS_MAX_BYTES)
    return {FileReading::too_large, Json::object(), {}, stamp};
  // One bad byte or value costs only itself, not the user's whole document.
  const auto text = read_utf8_from(file.fd, BadUtf8::keep);
  if (!text) return {FileReading::unreadable, Json::object(), {}, stamp};
  if (trim(*text).empty()) return {FileReading::empty, Json::object(), {}, stamp};
  auto parsed = parse_json_text_salvaging(*text);
  if (!parsed || !parsed->document.is_object()) return {FileReading::unreadable, Json::object(), {}, stamp};
  return {parsed->repaired ? FileReading::repaired : FileReading::read, std::move(parsed->document), {}, stamp};
}

// The line that tells what a user file gave, or none when it was read whole (or was blank).
std::optional<std::string> reading_line(const SettingsFile& user, const fs::path& path) {
  const std::string file = "[settings] " + path.string();
  switch (user.reading) {
    case FileReading::repaired:
      return file +
             " holds bytes or values that cannot be read as they stand (bytes that are not UTF-8, control "
             "bytes, backslashes that start no escape, bytes after a NUL, numbers beyond range or not finite, "
             "nesting too deep); they were mended or take their defaults, the file is kept aside before the "
             "next save";
    case FileReading::unreadable:
      return file + " is unreadable or not a JSON object; starting from the default settings, the file is kept "
                    "aside before the next save";
    case FileReading::too_large:
      return file + " is larger than " + std::to_string(SETTINGS_MAX_BYTES / (1024 * 1024)) +
             " MiB, too large for a settings file; starting from the default settings, the file is kept aside "
             "before the next save";
    case FileReading::folder:
      return file + " is a folder, not a settings file: starting from the default settings, which cannot be "
                    "saved until it is moved away";
    case FileReading::not_a_file:
      return file + " is not a regular file (a device or a pipe, or a link to one): starting from the default "
                    "settings, which cannot be saved until it is replaced by a file";
    // Nothing that cannot be reached can be kept aside.
    case FileReading::unreachable:
      return file + " cannot be reached (" + user.error +
             "): starting from the default settings, which cannot be saved until it can";
    default: return std::nullopt;
  }
}

}  // namespace

bool SettingsFileStamp::operator==(const SettingsFileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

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
  const SettingsFile user = read_settings_file(config_path_);
  Json document = user.document;
  if (!user.usable()) {
    // A user file that gives nothing starts from what a first start reads: the shipped copy.
    SettingsFile shipped = read_settings_file(fallback_config_path_);
    if (shipped.usable()) document = std::move(shipped.document);
  }
  settings_ = document;
  run_document_ = document;
  file_stamp_ = user.stamp;
  // The controller and the window each load once: the same finding is told once.
  std::optional<std::string> line = reading_line(user, config_path_);
  if (line && *line == last_reading_line_) line.reset();
  if (line) last_reading_line_ = *line;
  lock.unlock();

  if (line) log_(*line);
  return document;
}

struct SettingsManager::StagedSave {
  std::unique_ptr<StagedFile> file;
  Json document;        // what the file holds once renamed
  bool keep_user_file;  // the file there gives less than its bytes: kept aside first
};

SettingsManager::StagedSave SettingsManager::stage_merged(const Json& written) {
  for (int look = 1;; ++look) {
    // A file that gives nothing where another stood when this run last read or wrote it may be in
    // the middle of being written.
    SettingsFile found = read_settings_file(config_path_);
    for (int read = 1; read < SETTLE_READS && maybe_being_written(found.reading) && found.stamp != file_stamp_;
         ++read) {
      std::this_thread::sleep_for(SETTLE_PAUSE);
      found = read_settings_file(config_path_);
    }
    // The run's changes over what the file holds now; over what it held when last read or written
    // where it gives nothing now (what it holds then is kept aside).
    Json merged = merge_run_changes(run_document_, written, found.usable() ? std::move(found.document) : settings_);
    const std::string text = dump_json_text(merged, SETTINGS_NEWLINE);
    // The next start would refuse a larger file and lose every setting in it; the file on disk stays.
    if (text.size() > SETTINGS_MAX_BYTES) {
      throw std::runtime_error("the settings would take " + std::to_string(text.size()) + " bytes, more than the " +
                               std::to_string(SETTINGS_MAX_BYTES / (1024 * 1024)) +
                               " MiB a settings file may hold: not saved, the file stays as it was");
    }
    // Staged first, so the new file takes the owner and mode of the one it replaces even when that
    // one is moved aside; flushed before a last look, which leaves only the rename after it.
    auto staged = std::make_unique<StagedFile>(config_path_);
    staged->write(text);
    staged->sync();
    // Written meanwhile: merged with anew.
    if (look < SAVE_LOOKS && stamp_now(config_path_) != found.stamp) continue;
    return {std::move(staged), std::move(merged), to_keep(found.reading)};
  }
}

Json SettingsManager::save(const Json& document) {
  if (!document.is_object()) throw std::invalid_argument("the settings document must be a JSON object");
  // Other programs read the file too: JSON knows no NaN or Infinity.
  Json written = without_non_finite(document);
  std::optional<std::string> kept;
  std::exception_ptr failure;
  Json saved;
  {
    std::lock_guard lock(mutex_);
    create_owned_directories(config_path_.parent_path());
    StagedSave staged = stage_merged(written);
    if (staged.keep_user_file) kept = keep_user_file();
    try {
      staged.file->commit();
      saved = settings_ = std::move(staged.document);
      run_document_ = std::move(written);
      file_stamp_ = stamp_now(config_path_);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (kept) log_(*kept);
  if (failure) std::rethrow_exception(failure);
  return saved;
}

std::optional<Json> SettingsManager::reread() {
  std::lock_guard lock(mutex_);
  SettingsFile found = read_settings_file(config_path_);
  if (!found.usable()) return std::nullopt;
  settings_ = found.document;
  file_stamp_ = found.stamp;
  return std::move(found.document);
}

std::optional<std::string> SettingsManager::keep_user_file() {
  // Reached once, as the read reached it, and kept aside in the folders held open here: a link
  // swapped in meanwhile is followed only as owned_files rules, and nothing is reached by its path
  // again.
  const ReachedName file(config_path_);
  struct stat info {};
  if (!file.folder.is_open() || ::fstatat(file.folder.fd(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return std::nullopt;
  const std::string kept_as = "[settings] kept the settings file as it was read as ";
  const OpenFolder folder(config_path_.parent_path());
  std::error_code copy_error;
  try {
    const std::string copy = unused_name(folder, config_path_.filename().string());
    // A copy made by a run as root belongs to the owner of the file it copies, as that file does.
    copy_to_new_file(file, folder, copy, CopyOwner::source, RefusedSecondName::replaced);
    return kept_as + (folder.path() / copy).string();
  } catch (const fs::filesystem_error& error) {
    copy_error = error.code();
  }
  // A file its user cannot read (mode 000, or left by a run as root) is kept aside by moving it: the
  // folder is the user's. A linked file is moved beside itself, since a move cannot leave its disk.
  const std::string moved = unused_name(file.folder, file.name);
  if (copy_error.value() != LINK_REFUSED && file.folder.rename(file.name, moved))
    return kept_as + (file.folder.path() / moved).string();
  const std::error_code move_error(copy_error.value() == LINK_REFUSED ? LINK_REFUSED : errno, std::generic_category());
  return "[settings] " + config_path_.string() + " cannot be kept aside: cannot copy it (" + copy_error.message() +
         ") nor move it (" + move_error.message() + "); it is replaced";
}

Json SettingsManager::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

}  // namespace brilvane
