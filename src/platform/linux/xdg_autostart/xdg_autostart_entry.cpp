#include "platform/linux/xdg_autostart/xdg_autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/home_folder.h"
#include "platform/owned_files.h"
#include "platform/users_environment.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// The escapes of a desktop entry's string values, applied after the Exec quoting.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      // A backslash added by the Exec quoting is doubled here as well, so one backslash in an
      // argument ends up as four in the file.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A write may take only part of the bytes, so the view is trimmed by what was taken until nothing
// remains. An empty view succeeds at once.
bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Returns the failure text, so none means that `path` was set. `name` must be a plain file name,
// since the callers split the path again into folder and file.
std::optional<std::string> entry_path(const std::string& name, fs::path& path) {
  const auto dir = xdg_autostart_dir();
  if (!dir) return "no autostart folder: neither XDG_CONFIG_HOME nor a home folder is set";
  path = *dir / (name + ".desktop");
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> xdg_autostart_dir() {
  if (const std::optional<std::string> config = users_env("XDG_CONFIG_HOME")) {
    const fs::path path(*config);
    if (path.is_absolute()) return path / "autostart";
  }
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart";
}

// Two layers: the Exec quoting first, then the string escapes over its result. The argument a$b
// becomes "a\$b" and then "a\\$b" in the file.
std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single percent sign would start a field code in Exec, so 50% is written as 50%%.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escape_string_value(quoted);
}

std::optional<std::string> XdgAutostartEntry::write(const std::string& name,
                                                    const std::string& executable) {
  fs::path path;
  if (auto failure = entry_path(name, path)) return failure;
  std::error_code error;
  create_owned_directories(path.parent_path(), error);
  // Only `error` tells a failure: the ignored result is also false when the folder was there
  // already.
  if (error) return "cannot create " + path.parent_path().string() + ": " + error.message();
  // Written, renamed and cleared only in the folder as it was reached here (its links followed as
  // owned_files rules).
  const OpenFolder folder(path.parent_path());
  if (!folder.is_open()) {
    return "cannot open " + path.parent_path().string() + ": " +
           std::error_code(folder.error(), std::generic_category()).message();
  }

  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + escape_string_value(display_name_) +
                            "\nExec=" + desktop_exec_argument(executable) +
                            "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  // Made afresh, never written through a link left at its name; a run as root leaves it to the
  // folder's owner.
  const std::string file_name = path.filename().string();
  const std::string temporary_name = file_name + ".tmp";
  const fs::path temporary = path.string() + ".tmp";
  // create_file needs the name free, so a leftover of an interrupted run goes first. If it cannot
  // be removed, the creation below fails and reports it.
  folder.remove(temporary_name);
  const int fd = folder.create_file(temporary_name, O_WRONLY, 0644);
  if (fd < 0) return "cannot write " + temporary.string() + ": " + std::error_code(errno, std::generic_category()).message();
  const bool written = write_whole(fd, entry);
  // close stands first in the condition so that it runs after a failed write too; an error that
  // shows only at close also counts.
  if (::close(fd) != 0 || !written) {
    folder.remove(temporary_name);
    return "cannot write " + temporary.string();
  }
  if (!folder.rename(temporary_name, file_name)) {
    // The reason is read before the clean-up, which may change errno.
    const std::string why = std::error_code(errno, std::generic_category()).message();
    folder.remove(temporary_name);
    return "cannot replace " + path.string() + ": " + why;
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartEntry::remove(const std::string& name) {
  fs::path path;
  if (auto failure = entry_path(name, path)) return failure;
  const OpenFolder folder(path.parent_path());
  // No folder, no entry.
  if (!folder.is_open() && folder.error() == ENOENT) return std::nullopt;
  const std::string file_name = path.filename().string();
  int error = folder.is_open() ? 0 : folder.error();
  if (!error && !folder.remove(file_name) && errno != ENOENT) error = errno;
  if (error) return "cannot remove " + path.string() + ": " + std::error_code(error, std::generic_category()).message();
  struct stat info {};
  // Success needs a fresh look that answers ENOENT; a look failing otherwise counts as still
  // present, and so does a dangling link, as links are not followed.
  if (::fstatat(folder.fd(), file_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return "entry still present: " + path.string();
  }
  return std::nullopt;
}

}  // namespace brilvane
