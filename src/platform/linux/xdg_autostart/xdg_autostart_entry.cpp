#include "platform/linux/xdg_autostart/xdg_autostart_entry.h"

#include "platform/home_folder.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// The escapes of a desktop entry's string values, applied after the Exec quoting.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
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

std::optional<std::string> entry_path(const std::string& name, fs::path& path) {
  const auto dir = xdg_autostart_dir();
  if (!dir) return "no autostart folder: neither XDG_CONFIG_HOME nor a home folder is set";
  path = *dir / (name + ".desktop");
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> xdg_autostart_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr) {
    const fs::path path(config);
    if (path.is_absolute()) return path / "autostart";
  }
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart";
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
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
  fs::create_directories(path.parent_path(), error);
  if (error) return "cannot create " + path.parent_path().string() + ": " + error.message();

  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << escape_string_value(display_name_) << "\n"
         << "Exec=" << desktop_exec_argument(executable) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    file.flush();
    if (!file) {
      fs::remove(temporary, error);
      return "cannot write " + temporary.string();
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot replace " + path.string() + ": " + error.message();
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartEntry::remove(const std::string& name) {
  fs::path path;
  if (auto failure = entry_path(name, path)) return failure;
  std::error_code error;
  fs::remove(path, error);
  if (error) return "cannot remove " + path.string() + ": " + error.message();
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
    return "entry still present: " + path.string();
  }
  return std::nullopt;
}

}  // namespace brilvane
