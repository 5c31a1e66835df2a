#pragma once
// The user's home folder: the user's HOME (platform/users_environment.h) when it is set, else the
// account's entry in the user database (a service may start without HOME). Any thread.
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace brilvane {

// None when neither source names one.
std::optional<std::filesystem::path> home_folder();

// The user whose home folder `home` is: its owner, where that is not root. None for a missing or
// unnamed folder, and for one of root's (whoever else may have put things in it).
std::optional<uid_t> home_folders_user(const std::optional<std::filesystem::path>& home);

}  // namespace brilvane
