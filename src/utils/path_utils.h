#pragma once
// The four folders every file of the application lives under. Each call works the folder out
// afresh from the user's environment (platform/users_environment.h: a run as root gives the
// libraries folders of its own, never the program's files) and the executable's location, creates nothing and never fails;
// a folder is created only by the step that writes into it. Safe from any thread (as long as no
// thread changes the environment at the same time).
#include <filesystem>

namespace brilvane {

// Name of the per-user data folder; the install reset refuses any config folder whose parent has
// another name.
inline constexpr const char* USER_DATA_FOLDER_NAME = "Brilvane";

// The folder of the running executable, absolute with links resolved; it holds `config`, `assets`
// and `third_party` (the build copies them beside the executable).
std::filesystem::path app_base_dir();

// $LOCALAPPDATA/Brilvane when LOCALAPPDATA is set and not empty (taken unchanged); otherwise the
// local data folder of the desktop, $XDG_DATA_HOME (when absolute) or ~/.local/share, followed
// by "Brilvane".
std::filesystem::path app_user_data_dir();

// app_user_data_dir()/config: the user's settings document, install-reset marker, logs, reports.
std::filesystem::path user_config_dir();

// app_base_dir()/config: the shipped default settings, build_variant.json, install_reset_token.txt.
std::filesystem::path bundled_config_dir();

}  // namespace brilvane
