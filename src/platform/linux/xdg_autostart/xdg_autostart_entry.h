#pragma once
// The per-user start entry on Linux: an XDG autostart desktop entry
// `$XDG_CONFIG_HOME/autostart/<name>.desktop` (`~/.config` when XDG_CONFIG_HOME is unset or not
// absolute). The folder is read from the user's environment (platform/users_environment.h) at every
// call; the file is written atomically.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/logon_start.h"

namespace brilvane {

// The autostart folder, or none when neither XDG_CONFIG_HOME nor a home folder is known.
std::optional<std::filesystem::path> xdg_autostart_dir();

// One argument of a desktop entry's Exec key, quoted and escaped by the Desktop Entry rules so that
// spaces, quotes, backslashes, dollar signs, back-ticks and percent signs reach the program as
// typed.
std::string desktop_exec_argument(std::string_view argument);

class XdgAutostartEntry final : public UserStartEntry {
 public:
  // `display_name` is the Name shown by session managers.
  explicit XdgAutostartEntry(std::string display_name) : display_name_(std::move(display_name)) {}

  std::optional<std::string> write(const std::string& name, const std::string& executable) override;
  std::optional<std::string> remove(const std::string& name) override;

 private:
  std::string display_name_;
};

}  // namespace brilvane
