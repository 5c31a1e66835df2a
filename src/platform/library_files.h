#pragma once
// What the libraries the process loads keep in HOME for themselves. A run as root with a user's
// HOME (sudo -E, su -m) would leave such files there as root's, and the user's own programs could
// no longer read them: the sound library makes its cookie (and ~/.config above it, 0700) where the
// user's sound clients look for theirs. Set up once, on the main thread, before any other thread
// starts: it sets environment variables the libraries read.
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace brilvane {

// The cookie the sound library should use in a run as `euid`: none where it may keep its own (not
// root; PULSE_COOKIE already names one; a cookie already stands where the library looks and is
// only read; or the folder it would make one in is root's), else the one in root's own home, where
// root's own sound clients keep theirs.
std::optional<std::filesystem::path> sound_cookie_outside_users_home(uid_t euid);

// Points the sound library at that cookie (PULSE_COOKIE) where there is one to point at.
void keep_library_files_out_of_users_home();

}  // namespace brilvane
