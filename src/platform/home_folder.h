#pragma once
// The user's home folder: HOME when it is set, else the account's entry in the user database (a
// service may start without HOME). Any thread.
#include <filesystem>
#include <optional>

namespace brilvane {

// None when neither source names one.
std::optional<std::filesystem::path> home_folder();

}  // namespace brilvane
