#pragma once
// What a run as root gives the libraries it loads in place of the user's environment (sudo -E,
// su -m keep it). The libraries read their configuration, and find code to load, in the folders
// HOME and the XDG variables name and in files and folders their own variables name: ALSA (under
// PortAudio) reads ~/.asoundrc and $XDG_CONFIG_HOME/alsa/asoundrc and loads whatever library a
// pcm_type or ctl_type entry there names; fontconfig reads ~/.config/fontconfig/fonts.conf and
// every file an <include> in it names; Xlib reads ~/.Xdefaults, Xcursor ~/.icons, xkbcommon
// ~/.XCompose; D-Bus runs whatever program a "unixexec:" bus address names, Qt's accessibility
// bridge included; OpenSSL loads the engines its configuration names. As root, each of those is
// code or configuration of the user's run with root's rights. So the libraries get folders of the
// run's own (root's alone, empty), none of those variables, and only what the program vetted.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brilvane {

// The folders a run as root gives the libraries for the user's.
struct LibraryFolders {
  std::filesystem::path home;     // HOME
  std::filesystem::path config;   // XDG_CONFIG_HOME
  std::filesystem::path data;     // XDG_DATA_HOME
  std::filesystem::path cache;    // XDG_CACHE_HOME
  std::filesystem::path state;    // XDG_STATE_HOME
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR
  std::filesystem::path temp;     // TMPDIR
};

// Folders where nothing is found and nothing can be made (nobody may make a name in /proc): for a
// run whose own folder could not be made.
LibraryFolders unreachable_library_folders();

// One name of the environment and what the libraries get for it (none: it is unset).
struct LibraryVariable {
  std::string name;
  std::optional<std::string> value;
  friend bool operator==(const LibraryVariable&, const LibraryVariable&) = default;
};

// The libraries' environment under root, from the user's (`users` gives a name's value, none where
// it is unset) and the run's folders:
// - HOME and the XDG folders of the user: the run's `folders`;
// - every variable that names a library's code or configuration unset: ALSA's, the sound library's folders, fontconfig's, Xlib's, Xcursor's search path,
//   xkbcommon's, Qt's plug-in folders and the plug-ins it chooses by name, OpenSSL's;
// - LOCPATH and GCONV_PATH (glibc's locale data and its converters, code), XDG_CONFIG_DIRS and
//   XDG_DATA_DIRS only with their folders that only root may have filled (root's, writable by no
//   group or others, on a way of such folders), each with its links resolved; unset where none is
//   (the XDG ones then are the system's, the libraries' defaults);
// - XCURSOR_THEME only where it names a theme, not a path;
// - Qt's platform theme its built-in generic one, which loads no plug-in (a desktop's would load
//   GTK or read KDE's files, and GTK loads the modules GTK_MODULES names);
// - the D-Bus session bus and the accessibility bus an address that reaches nothing: an address of the user's may run a program ("unixexec:"), and Qt
//   asks the session bus and the X server, both the user's, for the accessibility bus's;
// - a relative WAYLAND_DISPLAY joined to the user's XDG_RUNTIME_DIR, so the user's display is
//   still found.
// Unset and set as the list says, in its order.
std::vector<LibraryVariable> libraries_environment(const LibraryFolders& folders,
                                         const std::function<std::optional<std::string>(const std::string&)>& users);

}  // namespace brilvane
