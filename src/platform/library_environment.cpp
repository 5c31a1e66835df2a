#include "platform/library_environment.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// Nobody may make a name in /proc.
constexpr const char* UNREACHABLE_FOLDER = "/proc/brilvane-no-folder";
constexpr const char* UNREACHABLE_BUS = "unix:path=/proc/brilvane-no-bus";
// Qt's own theme, built in: it loads no plug-in and reads no desktop's files.
constexpr const char* BUILT_IN_QT_THEME = "generic";

// Variables that name code or configuration of a library the process loads, or may be made to.
constexpr const char* LEFT_OUT[] = {
    // ALSA, under PortAudio: its configuration, its plug-ins and mixer modules.
    "ALSA_CONFIG_PATH", "ALSA_CONFIG_DIR", "ALSA_CONFIG_UCM", "ALSA_CONFIG_UCM2", "ALSA_PLUGIN_DIR",
    "ALSA_MIXER_SIMPLE", "ALSA_MIXER_SIMPLE_MODULES",
    // The sound library's folders (it makes one it is named its runtime folder, and takes it over).
    "PULSE_CONFIG_PATH", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
    // fontconfig.
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
    // Xlib, Xcursor, xkbcommon.
    "XENVIRONMENT", "XCOMPOSEFILE", "XCOMPOSECACHE", "XLOCALEDIR", "XKEYSYMDB", "XCURSOR_PATH", "XKB_CONFIG_ROOT",
    "XKB_CONFIG_EXTRA_PATH",
    // Qt: plug-in folders, plug-ins chosen by name (a style's and an input method's read the user's
    // settings and buses), a logging configuration, xkb and font folders.
    "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS", "QT_STYLE_OVERRIDE", "QT_IM_MODULE",
    "QT_IM_MODULES", "QT_LOGGING_CONF", "QT_XKB_CONFIG_ROOT", "QT_QPA_FONTDIR",
    // D-Bus's system bus: the system's own socket instead.
    "DBUS_SYSTEM_BUS_ADDRESS",
    // OpenSSL (the update's and the feedback's TLS): a configuration that loads engines and
    // providers, their folders, and the certificates trusted.
    "OPENSSL_CONF", "OPENSSL_ENGINES", "OPENSSL_MODULES", "SSL_CERT_FILE", "SSL_CERT_DIR",
};
// Lists of folders kept only with the folders that only root may have filled: glibc's locale data
// and converters (code), and the XDG search folders (unset, they are the system's).
constexpr const char* ROOTS_FOLDERS_ONLY[] = {"LOCPATH", "GCONV_PATH", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};
// Buses the libraries get an address for that reaches nothing.
constexpr const char* NO_BUS[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};

// `folder` with its links resolved, where only root may have put anything in it or on the way to
// it: each folder root's and writable by neither its group nor others, except a sticky folder on
// the way (such as /tmp), whose names of root's nobody else may rename. None for anything else.
std::optional<fs::path> roots_alone_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  std::error_code error;
  const fs::path resolved = fs::canonical(folder, error);
  if (error) return std::nullopt;
  fs::path walked = "/";
  const auto roots = [](const fs::path& step, bool last) {
    struct stat info {};
    if (::lstat(step.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0) return false;
    const bool writable = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !writable || (!last && (info.st_mode & S_ISVTX) != 0);
  };
  const fs::path steps = resolved.relative_path();
  bool alone = roots(walked, steps.empty());
  for (auto step = steps.begin(); alone && step != steps.end(); ++step) {
    walked /= *step;
    alone = roots(walked, std::next(step) == steps.end());
  }
  return alone ? std::optional<fs::path>(resolved) : std::nullopt;
}

// The folders of the list `value` (":" between them) that roots_alone_folder keeps; none where
// none is kept.
std::optional<std::string> roots_folders_of(std::string_view value) {
  std::string kept;
  while (true) {
    const size_t end = value.find(':');
    const std::string_view entry = value.substr(0, end);
    if (const std::optional<fs::path> folder = roots_alone_folder(std::string(entry))) {
      kept += (kept.empty() ? "" : ":") + folder->string();
    }
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
}

}  // namespace

LibraryFolders unreachable_library_folders() {
  const fs::path none = UNREACHABLE_FOLDER;
  return {none / "home", none / "config", none / "data", none / "cache", none / "state", none / "runtime",
          none / "tmp"};
}

std::vector<LibraryVariable> libraries_environment(
    const LibraryFolders& folders, const std::function<std::optional<std::string>(const std::string&)>& users) {
  std::vector<LibraryVariable> made;
  const auto set = [&made](const std::string& name, std::optional<std::string> value) {
    made.push_back({name, std::move(value)});
  };
  set("HOME", folders.home.string());
  set("XDG_CONFIG_HOME", folders.config.string());
  set("XDG_DATA_HOME", folders.data.string());
  set("XDG_CACHE_HOME", folders.cache.string());
  set("XDG_STATE_HOME", folders.state.string());
  set("XDG_RUNTIME_DIR", folders.runtime.string());
  set("TMPDIR", folders.temp.string());
  for (const char* name : LEFT_OUT) set(name, std::nullopt);
  for (const char* name : ROOTS_FOLDERS_ONLY)
    if (const std::optional<std::string> value = users(name)) set(name, roots_folders_of(*value));
  if (const std::optional<std::string> theme = users("XCURSOR_THEME"); theme && theme->find('/') != std::string::npos)
    set("XCURSOR_THEME", std::nullopt);
  set("QT_QPA_PLATFORMTHEME", BUILT_IN_QT_THEME);
  for (const char* name : NO_BUS) set(name, UNREACHABLE_BUS);
  const std::optional<std::string> wayland = users("WAYLAND_DISPLAY");
  const std::optional<std::string> runtime = users("XDG_RUNTIME_DIR");
  if (wayland && !wayland->empty() && wayland->front() != '/' && runtime && !runtime->empty())
    set("WAYLAND_DISPLAY", (fs::path(*runtime) / *wayland).string());
  return made;
}

}  // namespace brilvane
