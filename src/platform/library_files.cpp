#include "platform/library_files.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/home_folder.h"
#include "platform/library_environment.h"
#include "platform/owned_files.h"
#include "platform/runs_folder.h"
#include "platform/users_environment.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// A server the sound library cannot reach: nobody may make a name in /proc.
constexpr const char* NO_SOUND_SERVER = "unix:/proc/brilvane-no-sound-server";
// A configuration that holds nothing and needs no folder: nobody may make /dev/null.d beside it.
constexpr const char* NO_CLIENT_CONF = "/dev/null";

const std::string COOKIE_REFUSED = "[sound] refused the cookie";
const std::string CLIENT_CONF_REFUSED = "[sound] refused the client configuration";
const std::string X_AUTHORITY_REFUSED = "[display] refused the X authority file";

// The user's: a run as root changes the libraries' environment.
std::optional<std::string> env_value(const char* name) { return users_env(name); }

// Where the sound library looks for a cookie file, in its order.
std::vector<fs::path> cookie_places(const fs::path& home) {
  const std::string config = env_value("XDG_CONFIG_HOME").value_or("");
  const fs::path folder = !config.empty() ? fs::path(config) / "pulse" : home / ".config" / "pulse";
  std::vector<fs::path> places;
  if (const fs::path named = env_value("PULSE_COOKIE").value_or(""); !named.empty())
    places.push_back(named.is_absolute() ? named : folder / named);
  places.push_back(folder / "cookie");
  places.push_back(home / ".pulse-cookie");
  return places;
}

// Where the sound library looks for its client configuration before the system's, in its order,
// and whether it goes on to the system's where nothing stands at any of them.
struct ClientConfPlaces {
  std::vector<fs::path> users;
  bool then_system = true;
};

ClientConfPlaces client_conf_places(const fs::path& home) {
  // A name it is given is all it reads, be it empty or missing.
  if (const std::optional<std::string> named = env_value("PULSE_CLIENTCONFIG"))
    return {named->empty() ? std::vector<fs::path>{} : std::vector<fs::path>{*named}, false};
  // Joined as the library joins them, an empty folder naming "/client.conf".
  if (const std::optional<std::string> folder = env_value("PULSE_CONFIG_PATH")) return {{*folder + "/client.conf"}};
  return {{home / ".pulse" / "client.conf", home / ".config" / "pulse" / "client.conf"}};
}

// Up to `limit` bytes from the start of the file open as `fd`, which it closes; none where it
// cannot be read.
std::optional<std::string> read_up_to(int fd, size_t limit) {
  std::string bytes(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// `text` without its lines that hold ".include", which the library would follow to the file they
// name (however it is spaced, and wherever a long line is cut); `left_out` where there were any.
std::string without_includes(std::string_view text, bool& left_out) {
  std::string kept;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    if (line.find(".include") == std::string_view::npos) kept += line;
    else left_out = true;
    text.remove_prefix(line.size());
  }
  return kept;
}

std::string random_bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t got = 0; got < size;) {
    const ssize_t n = ::getrandom(bytes.data() + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot draw random bytes");
    got += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> users_sound_cookie() {
  const std::optional<fs::path> home = home_folder();
  const std::optional<uid_t> user = home_folders_user(home);
  if (!user) return std::nullopt;
  for (const fs::path& place : cookie_places(*home)) {
    const int fd = open_users_own_to_read(place, *user, COOKIE_REFUSED);
    if (fd < 0) continue;
    const std::optional<std::string> bytes = read_up_to(fd, SOUND_COOKIE_BYTES);
    if (bytes && bytes->size() == SOUND_COOKIE_BYTES) return bytes;
    tell_refusal(COOKIE_REFUSED + " " + place.string() + ": " +
                 (bytes ? "it holds " + std::to_string(bytes->size()) + " bytes, fewer than the " +
                              std::to_string(SOUND_COOKIE_BYTES) + " of a cookie"
                        : std::string("it cannot be read")));
  }
  return std::nullopt;
}

RunsClientConf runs_client_conf() {
  const std::optional<fs::path> home = home_folder();
  const std::optional<uid_t> user = home_folders_user(home);
  if (!user) return {.system = true};
  const ClientConfPlaces places = client_conf_places(*home);
  for (const fs::path& place : places.users) {
    const int fd = open_users_own_to_read(place, *user, CLIENT_CONF_REFUSED);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) continue;  // nothing stands there
    if (fd < 0) return {};                                           // refused, and told
    const std::optional<std::string> text = read_up_to(fd, SOUND_CLIENT_CONF_MAX_BYTES + 1);
    if (!text || text->size() > SOUND_CLIENT_CONF_MAX_BYTES) {
      tell_refusal(CLIENT_CONF_REFUSED + " " + place.string() + ": " +
                   (text ? "it holds more than " + std::to_string(SOUND_CLIENT_CONF_MAX_BYTES / 1024) +
                               " KiB, far more than any configuration"
                         : std::string("it cannot be read")));
      return {};
    }
    bool left_out = false;
    RunsClientConf conf{.text = without_includes(*text, left_out)};
    if (left_out)
      tell_refusal("[sound] left out the lines with .include of the client configuration " + place.string() +
                   ": under root the sound library reads no other file of the user's");
    return conf;
  }
  return {.system = places.then_system};
}

RunsXAuthority runs_x_authority() {
  const std::optional<fs::path> home = home_folder();
  const std::optional<std::string> named = env_value("XAUTHORITY");
  const fs::path place = named && !named->empty() ? fs::path(*named) : home.value_or("/") / ".Xauthority";
  const std::optional<uid_t> user = home_folders_user(home);
  if (!user) return {.roots = place};
  const int fd = open_users_own_to_read(place, *user, X_AUTHORITY_REFUSED);
  if (fd < 0) return {};  // nothing there, or refused and told
  std::optional<std::string> bytes = read_up_to(fd, X_AUTHORITY_MAX_BYTES + 1);
  if (bytes && bytes->size() <= X_AUTHORITY_MAX_BYTES) return {.copy = std::move(bytes)};
  tell_refusal(X_AUTHORITY_REFUSED + " " + place.string() + ": " +
               (bytes ? "it holds more than " + std::to_string(X_AUTHORITY_MAX_BYTES / 1024) +
                            " KiB, far more than any authority file"
                      : std::string("it cannot be read")));
  return {};
}

namespace {

// The folder of this run, kept for its whole length. Never destroyed: the end of a termination
// may remove the folder from another thread while the exit of the process destroys its other
// objects; the exit removes it through remove_runs_folder().
class KeptRunsFolder {
 public:
  void keep(std::unique_ptr<RunsFolder> folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }
  void remove() noexcept {
    std::lock_guard lock(mutex_);
    if (folder_) folder_->remove();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<RunsFolder> folder_;
};

KeptRunsFolder& kept_runs_folder() {
  static KeptRunsFolder* const kept = new KeptRunsFolder;
  return *kept;
}

void set_libraries_environment(const LibraryFolders& folders) {
  for (const LibraryVariable& variable :
       libraries_environment(folders, [](const std::string& name) { return users_env(name); }))
    set_for_libraries(variable.name, variable.value);
}

}  // namespace

void remove_runs_folder() noexcept {
  kept_runs_folder().remove();
}

void keep_library_files_out_of_users_home(const fs::path& private_parent) {
  if (::geteuid() != 0) return;
  static const bool removed_at_exit = std::atexit([] { remove_runs_folder(); }) == 0;
  (void)removed_at_exit;
  kept_runs_folder().keep(nullptr);
  restore_users_environment();
  remove_ended_runs_folders(private_parent);
  const RunsXAuthority x_authority = runs_x_authority();
  if (x_authority.roots) set_for_libraries("XAUTHORITY", x_authority.roots->string());
  try {
    const std::optional<std::string> users_cookie = users_sound_cookie();
    const RunsClientConf conf = runs_client_conf();
    auto made = std::make_unique<RunsFolder>(private_parent);
    const fs::path cookie = made->write("cookie", users_cookie ? *users_cookie : random_bytes(SOUND_COOKIE_BYTES));
    const fs::path client_conf =
        conf.system ? fs::path(SYSTEM_SOUND_CLIENT_CONF) : made->write("client.conf", conf.text);
    const std::optional<fs::path> authority =
        x_authority.copy ? std::optional<fs::path>(made->write("Xauthority", *x_authority.copy)) : std::nullopt;
    const LibraryFolders folders{made->make_folder("home"),  made->make_folder("config"),  made->make_folder("data"),
                                 made->make_folder("cache"), made->make_folder("state"),   made->make_folder("runtime"),
                                 made->make_folder("tmp")};
    set_libraries_environment(folders);
    set_for_libraries("PULSE_COOKIE", cookie.string());
    set_for_libraries("PULSE_CLIENTCONFIG", client_conf.string());
    // Without one of the user's own, the libraries look in the run's HOME, where none is.
    if (!x_authority.roots)
      set_for_libraries("XAUTHORITY", authority ? std::optional<std::string>(authority->string()) : std::nullopt);
    kept_runs_folder().keep(std::move(made));
  } catch (const std::exception& error) {
    tell_refusal(std::string("[libraries] no folder of this run's own could be made (") + error.what() +
                 "), so in this run as root the libraries get folders where nothing is found, the sound "
                 "library connects to no sound server, and the X server is reached without the user's "
                 "authority file");
    set_libraries_environment(unreachable_library_folders());
    if (!x_authority.roots) set_for_libraries("XAUTHORITY", std::nullopt);
    set_for_libraries("PULSE_SERVER", NO_SOUND_SERVER);
    set_for_libraries("PULSE_CLIENTCONFIG", NO_CLIENT_CONF);
  }
}

}  // namespace brilvane
