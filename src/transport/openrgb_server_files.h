#pragma once
// Where the OpenRGB server program is found and whether it may be started. Only a file that bears
// the server's own name is ever chosen: on Linux "openrgb" or "OpenRGB*.AppImage", on Windows
// "OpenRGB.exe" — from the configured path or from third_party/OpenRGB of the application folder,
// where a shipped archive is unpacked when no program is there yet.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

// Name of the archive that may ship in the server folder.
#if defined(_WIN32)
inline constexpr const char* OPENRGB_ARCHIVE_NAME = "OpenRGB_windows64.zip";
#else
inline constexpr const char* OPENRGB_ARCHIVE_NAME = "OpenRGB_linux64.zip";
#endif

// Launchability reason codes.
inline constexpr const char* OPENRGB_EXE_NOT_FOUND = "exe_not_found";
inline constexpr const char* OPENRGB_EXE_MISSING = "exe_missing";
inline constexpr const char* OPENRGB_EXE_NOT_EXECUTABLE = "exe_not_executable";
inline constexpr const char* OPENRGB_EXE_UNSAFE_LOCATION = "exe_unsafe_location";

// True for a file name the server program has on this system.
bool is_openrgb_server_name(std::string_view file_name);

// The bundled server folder: third_party/OpenRGB below the application folder.
std::filesystem::path openrgb_server_folder(const std::filesystem::path& app_base_dir);

// First file below `folder` whose name passes `accept`: the files of a folder come before its
// subfolders, which are visited in listing order. Links to folders are not followed, unreadable
// folders are skipped; a missing folder gives none.
std::optional<std::filesystem::path> find_first_file(const std::filesystem::path& folder,
                                                     bool (*accept)(std::string_view file_name));

// Unpacks the first archive found below `server_folder` into it, unless a server program exists
// there already. Failures are silent.
void ensure_bundled_server(const std::filesystem::path& server_folder);

// The server program to start: the configured path (relative to `app_base_dir` unless absolute)
// when it exists and bears the server's name, else the first program below the server folder,
// unpacking the archive first when there is none. An empty `app_base_dir` means no application
// folder is known: only an absolute configured path counts then. Never throws.
std::optional<std::filesystem::path> find_openrgb_server(const std::optional<std::string>& configured_path,
                                                         const std::filesystem::path& app_base_dir);

// Why starting `exe` could run a program someone else put or changed there, or none. The file and
// every folder above it, up to and including the application folder (to the root for a file
// outside it), must belong to root or to the user this program runs as and be writable by no one
// else; a root-owned folder with the sticky bit (such as /tmp) counts as safe, since others cannot
// replace what is in it. Both the path as given and the one its links lead to are checked.
std::optional<std::string> openrgb_unsafe_location(const std::filesystem::path& exe,
                                                   const std::filesystem::path& app_base_dir);

// Reason code why `exe` cannot be started, "" when it can: it must exist, be an executable file
// and lie where only root or this user can change it (openrgb_unsafe_location).
std::string openrgb_launch_problem(const std::filesystem::path& exe, const std::filesystem::path& app_base_dir);

}  // namespace brilvane
