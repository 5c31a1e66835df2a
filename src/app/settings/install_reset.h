#pragma once
// The one-time reset of the per-user config folder when an installer ships a new reset token:
// the folder is emptied and refilled from the shipped configuration folder, then the token is
// recorded as done. The marker is written last, so an interrupted reset runs again next start.
// The token and the shipped files are read as platform/owned_files.h reads what it hands on: under
// root, a shipped entry behind a link to what the link's owner does not own is told and left out
// (the reset completes without it), so the user's folder never receives another user's bytes.
#include <filesystem>
#include <string>
#include <vector>

namespace brilvane {

inline constexpr const char* INSTALL_RESET_TOKEN_FILE = "install_reset_token.txt";
inline constexpr const char* INSTALL_RESET_MARKER_FILE = ".install_reset_token";

enum class InstallResetOutcome {
  no_token,       // no token file, or it is unreadable or empty
  foreign_folder, // the target is not ".../Brilvane/config": never touched
  already_done,   // the marker holds this token
  completed,      // folder replaced and marker written
  failed,         // a file-system error ended the reset part-way; no marker, retried next start
};

struct InstallResetResult {
  InstallResetOutcome outcome = InstallResetOutcome::no_token;
  std::string error;  // the failure's message when `outcome` is failed
};

// Runs the reset from `bundled_config_dir` (holding the token) into `user_config_dir`. Files listed
// in `files_in_use` (absolute, links resolved) are left in place rather than removed, so a log the
// process is writing keeps its name; everything else in the folder goes. Never throws.
InstallResetResult reset_user_config_for_new_install(const std::filesystem::path& bundled_config_dir,
                                                     const std::filesystem::path& user_config_dir,
                                                     const std::vector<std::filesystem::path>& files_in_use);

}  // namespace brilvane
