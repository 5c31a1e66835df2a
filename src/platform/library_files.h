#pragma once
// What the libraries the process loads read and keep in HOME for themselves, in a run as root with
// a user's HOME and environment (sudo -E, su -m), and what the run hands them instead. The sound
// library reads two things there at each connection, on whatever thread makes it, and under
// sudo -E the user chooses both and the sound server it connects to (PULSE_SERVER, their
// client.conf):
// - a cookie, the bytes of a file that it sends in its first packet to that server. It looks for
//   it in PULSE_COOKIE, client.conf's cookie-file, $XDG_CONFIG_HOME/pulse/cookie (else
//   ~/.config/pulse/cookie) and ~/.pulse-cookie, follows any link there, and makes one (and
//   ~/.config above it) where none is;
// - its client configuration: in PULSE_CLIENTCONFIG alone where that is set; else in
//   $PULSE_CONFIG_PATH/client.conf where that is set, else in ~/.pulse/client.conf and then
//   ~/.config/pulse/client.conf (XDG_CONFIG_HOME plays no part); and only where nothing stands at
//   those, the system's /etc/pulse/client.conf. It follows any link there, waits for a writer on a
//   pipe put in its place, parses all of a file of any size, and reads every file its ".include"
//   lines name and the folder "<file>.d" beside it.
// So a run as root hands it files of the run's own, which it reads first and alone: the user's own
// cookie copied, or a throwaway one; the user's own configuration copied, or an empty one. Never a
// file of root's, never root's own cookie, no file the user may swap or hold open, and nothing made
// in the user's HOME. The other libraries read their configuration in HOME too, and some load code
// it names: they get a HOME of the run's own (platform/library_environment.h). Set up once, on the
// main thread, before any other thread starts.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace brilvane {

// What the sound library reads of a cookie, and sends.
inline constexpr size_t SOUND_COOKIE_BYTES = 256;
// The most a user's client configuration may hold: far more than any holds, and all that is read
// of one to judge it.
inline constexpr size_t SOUND_CLIENT_CONF_MAX_BYTES = 64 * 1024;
// The system's client configuration, root's, which the library reads where the user has none.
inline constexpr const char* SYSTEM_SOUND_CLIENT_CONF = "/etc/pulse/client.conf";

// Under root, the first SOUND_COOKIE_BYTES bytes of the user's own sound cookie: of PULSE_COOKIE (a
// relative name is taken in the library's folder, $XDG_CONFIG_HOME/pulse or ~/.config/pulse), that
// folder's "cookie" and ~/.pulse-cookie, the first, in the library's order, that is a regular file
// of HOME's owner (never root) with one name, reached under the rule for links
// (platform/owned_files.h), and at least that long (a longer one gives its first bytes, as the
// library takes them). Anything else found at one of them (a pipe, a folder, a shorter file, a file
// of another's) is refused, told once, and passed over. None where no cookie is the user's own, or
// where HOME is root's.
std::optional<std::string> users_sound_cookie();

// What a run as root hands the sound library as its client configuration.
struct RunsClientConf {
  // The system's file, read as it stands with its ".d" folder: where nothing stands at the places
  // the library looks in before it, or HOME is root's.
  bool system = false;
  // Else the text of a file of the run's own. From the first of the library's places where
  // anything stands (PULSE_CLIENTCONFIG alone, where that is set): the user's configuration, where
  // it is a regular file of HOME's owner (never root) with one name, reached under the rule for
  // links, and at most SOUND_CLIENT_CONF_MAX_BYTES long; every line in it that holds ".include" is
  // left out (told once), so the library is led to no other file of the user's. Empty where
  // anything else stands there, which is refused and told once.
  std::string text;
};

// Decides it under root from the environment and HOME, reading at most
// SOUND_CLIENT_CONF_MAX_BYTES + 1 bytes of the user's and never waiting on a pipe.
RunsClientConf runs_client_conf();

// What a run as root hands the X libraries (libxcb and Xlib, through libXau) as their authority
// file, whose bytes go to the X server DISPLAY names: a copy of the user's own, or root's file as it
// stands where HOME is root's.
inline constexpr size_t X_AUTHORITY_MAX_BYTES = 64 * 1024;  // far more than any authority file holds
struct RunsXAuthority {
  // The bytes of the user's own authority file (XAUTHORITY, else ~/.Xauthority): a regular file of
  // HOME's owner (never root) with one name, reached under the rule for links, at most
  // X_AUTHORITY_MAX_BYTES long. None where nothing stands there, and where anything else does,
  // which is refused and told once.
  std::optional<std::string> copy;
  // Where HOME is root's: the file the libraries would have read, root's own.
  std::optional<std::filesystem::path> roots;
};
RunsXAuthority runs_x_authority();

// Under root, before anything else starts: makes the run's folder (platform/runs_folder.h, in
// `private_parent`: /tmp, never the TMPDIR the user chose), first removing the folders of earlier
// runs there that ended without removing theirs, and gives the libraries the run's environment
// (platform/library_environment.h, the user's kept in platform/users_environment.h):
// - folders of the run's own as HOME and the XDG folders, empty, so no library reads or keeps
//   anything in the user's;
// - a cookie file of users_sound_cookie() or, where there is none, of fresh random bytes
//   (PULSE_COOKIE), and a client configuration of runs_client_conf() where that is not the
//   system's (PULSE_CLIENTCONFIG);
// - a copy of the user's X authority file (XAUTHORITY), where runs_x_authority() gives one;
// - none of the variables that name a library's code or configuration.
// The folder is removed at the exit of the process that made it, by remove_runs_folder(), or when
// this is called again; a process forked from it leaves it. Where it cannot be made, that is told,
// the libraries get folders where nothing is found, and the sound library no server to connect to
// (PULSE_SERVER) and an empty configuration (/dev/null), so it reads no other cookie and no file of
// the user's. A process that is not root is left alone.
void keep_library_files_out_of_users_home(const std::filesystem::path& private_parent = "/tmp");

// Removes the run's folder now, where this process made it, as the exit does (nothing where there
// is none, or in a process forked from its maker): for an end of the process that skips the exit.
// Any thread; allocates, so not from a signal handler.
void remove_runs_folder() noexcept;

}  // namespace brilvane
