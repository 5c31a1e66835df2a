#pragma once
// What the libraries the process loads read and keep in HOME for themselves, in a run as root with
// a user's HOME and environment (sudo -E, su -m). The sound library reads a cookie, the bytes of a
// file, and sends them in its first packet to whatever sound server it connects to, and under
// sudo -E the user chooses that server (PULSE_SERVER, their client.conf). It looks for the cookie
// in PULSE_COOKIE, client.conf's cookie-file, ~/.config/pulse/cookie and ~/.pulse-cookie, follows
// any link there, and makes one (and ~/.config above it) where none is. So a run as root hands it a
// cookie file of the run's own, which it reads first: the user's own cookie copied, or a throwaway
// one; never a file of root's, never root's own cookie, and nothing made in the user's HOME. Set
// up once, on the main thread, before any other thread starts: it sets PULSE_COOKIE.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace brilvane {

// What the sound library reads of a cookie, and sends.
inline constexpr size_t SOUND_COOKIE_BYTES = 256;

// Under root, the first SOUND_COOKIE_BYTES bytes of the user's own sound cookie: of PULSE_COOKIE (a
// relative name is taken in the library's folder, $XDG_CONFIG_HOME/pulse or ~/.config/pulse), that
// folder's "cookie" and ~/.pulse-cookie, the first, in the library's order, that is a regular file
// of HOME's owner (never root) with one name, reached under the rule for links
// (platform/owned_files.h), and at least that long. Anything else found at one of them is refused,
// told once, and passed over. None where no cookie is the user's own, or where HOME is root's.
std::optional<std::string> users_sound_cookie();

// Under root: makes a folder of root's alone for this run (mode 0700, in `private_parent`: /tmp,
// never the TMPDIR the user chose) holding a cookie file of users_sound_cookie() or, where there is
// none, of fresh random bytes, and points the sound library at it (PULSE_COOKIE). The file and its
// folder are removed at the exit of the process that made them, or when this is called again.
// Where they cannot be made, that is told and the sound library is given no server to connect to
// (PULSE_SERVER), so it reads no other cookie. A process that is not root is left alone.
void keep_library_files_out_of_users_home(const std::filesystem::path& private_parent = "/tmp");

}  // namespace brilvane
