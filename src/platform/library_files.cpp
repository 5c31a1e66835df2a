#include "platform/library_files.h"

#include <fcntl.h>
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
#include "platform/owned_files.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// A server the sound library cannot reach: nobody may make a name in /proc.
constexpr const char* NO_SOUND_SERVER = "unix:/proc/brilvane-no-sound-server";
// A configuration that holds nothing and needs no folder: nobody may make /dev/null.d beside it.
constexpr const char* NO_CLIENT_CONF = "/dev/null";

const std::string COOKIE_REFUSED = "[sound] refused the cookie";
const std::string CLIENT_CONF_REFUSED = "[sound] refused the client configuration";

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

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

// The sound library's files made for this run, in a new folder of root's alone. In a folder such
// as /tmp, whose sticky bit keeps others from renaming what root made there, nobody else may reach
// or swap them.
class RunsSoundFolder {
 public:
  explicit RunsSoundFolder(const fs::path& parent) : maker_(::getpid()), parent_(parent) {
    std::string pattern = (parent / "brilvane-sound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + parent.string());
    name_ = fs::path(pattern).filename().string();
    folder_ = std::make_unique<OpenFolder>(parent_, name_);
    if (!parent_.is_open() || !folder_->is_open()) {
      const int error = parent_.is_open() ? folder_->error() : parent_.error();
      remove();
      throw std::system_error(error, std::generic_category(), "cannot open " + pattern);
    }
  }
  ~RunsSoundFolder() { remove(); }
  RunsSoundFolder(const RunsSoundFolder&) = delete;
  RunsSoundFolder& operator=(const RunsSoundFolder&) = delete;

  // Makes the file `name` here (root's, 0600) holding `bytes`, and returns its path. Throws
  // std::system_error.
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path file = folder_->path() / name;
    const int fd = folder_->create_file(name, O_WRONLY, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make " + file.string());
    bool written = true;
    for (size_t sent = 0; written && sent < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) sent += static_cast<size_t>(n);
    }
    int error = errno;
    if (::close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (!written) throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
    return file;
  }

 private:
  // Only by the process that made them, in the folder it opened: a child forked from it ends
  // without taking them away.
  void remove() const noexcept {
    if (::getpid() == maker_ && parent_.is_open()) parent_.remove_tree(name_);
  }

  pid_t maker_;
  OpenFolder parent_;
  std::string name_;
  std::unique_ptr<OpenFolder> folder_;
};

// The whole run's folder. Never destroyed: the end of a termination may remove the folder from
// another thread while the exit of the process destroys its other objects.
struct KeptFolder {
  std::mutex mutex;
  std::unique_ptr<RunsSoundFolder> folder;
};

KeptFolder& kept_folder() {
  static KeptFolder* const kept = new KeptFolder;
  return *kept;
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

void remove_runs_library_files() noexcept {
  KeptFolder& kept = kept_folder();
  std::lock_guard lock(kept.mutex);
  kept.folder.reset();
}

void keep_library_files_out_of_users_home(const fs::path& private_parent) {
  if (::geteuid() != 0) return;
  static const bool removed_at_exit = std::atexit([] { remove_runs_library_files(); }) == 0;
  (void)removed_at_exit;
  remove_runs_library_files();
  try {
    const std::optional<std::string> users_cookie = users_sound_cookie();
    const RunsClientConf conf = runs_client_conf();
    auto made = std::make_unique<RunsSoundFolder>(private_parent);
    const fs::path cookie = made->write("cookie", users_cookie ? *users_cookie : random_bytes(SOUND_COOKIE_BYTES));
    const fs::path client_conf =
        conf.system ? fs::path(SYSTEM_SOUND_CLIENT_CONF) : made->write("client.conf", conf.text);
    ::setenv("PULSE_COOKIE", cookie.c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", client_conf.c_str(), 1);
    std::lock_guard lock(kept_folder().mutex);
    kept_folder().folder = std::move(made);
  } catch (const std::exception& error) {
    tell_refusal(std::string("[sound] no cookie of this run's own could be made (") + error.what() +
                 "), so the sound library connects to no sound server in this run as root");
    ::setenv("PULSE_SERVER", NO_SOUND_SERVER, 1);
    ::setenv("PULSE_CLIENTCONFIG", NO_CLIENT_CONF, 1);
  }
}

}  // namespace brilvane
