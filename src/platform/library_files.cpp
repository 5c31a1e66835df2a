#include "platform/library_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/home_folder.h"
#include "platform/owned_files.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// A server the sound library cannot reach: nobody may make a name in /proc.
constexpr const char* NO_SOUND_SERVER = "unix:/proc/brilvane-no-sound-server";

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The user whose HOME this is: its owner, where that is not root.
std::optional<uid_t> homes_user(const std::optional<fs::path>& home) {
  struct stat info {};
  if (!home || ::stat(home->c_str(), &info) != 0 || info.st_uid == 0) return std::nullopt;
  return info.st_uid;
}

// Where the sound library looks for a cookie file, in its order.
std::vector<fs::path> cookie_places(const std::optional<fs::path>& home) {
  const std::string config = env_text("XDG_CONFIG_HOME");
  std::optional<fs::path> folder;
  if (!config.empty()) folder = fs::path(config) / "pulse";
  else if (home) folder = *home / ".config" / "pulse";
  std::vector<fs::path> places;
  if (const fs::path named = env_text("PULSE_COOKIE"); !named.empty()) {
    if (named.is_absolute()) places.push_back(named);
    else if (folder) places.push_back(*folder / named);
  }
  if (folder) places.push_back(*folder / "cookie");
  if (home) places.push_back(*home / ".pulse-cookie");
  return places;
}

// The first `size` bytes of the file open as `fd`, which it closes; none when it is shorter or
// cannot be read.
std::optional<std::string> read_start(int fd, size_t size) {
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < size) return std::nullopt;
  return bytes;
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

// A cookie file made for this run in a new folder of root's alone. In a folder such as /tmp, whose
// sticky bit keeps others from renaming what root made there, nobody else may reach or swap it.
class RunsCookie {
 public:
  RunsCookie(const fs::path& parent, const std::string& bytes) : maker_(::getpid()) {
    std::string pattern = (parent / "brilvane-sound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + parent.string());
    folder_ = pattern;
    file_ = folder_ / "cookie";
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t sent = 0; written && sent < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) sent += static_cast<size_t>(n);
    }
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
      remove();
      throw std::system_error(error, std::generic_category(), "cannot write " + file_.string());
    }
  }
  ~RunsCookie() { remove(); }
  RunsCookie(const RunsCookie&) = delete;
  RunsCookie& operator=(const RunsCookie&) = delete;

  const fs::path& path() const { return file_; }

 private:
  // Only by the process that made them: a child forked from it ends without taking them away.
  void remove() const noexcept {
    if (::getpid() != maker_) return;
    ::unlink(file_.c_str());
    ::rmdir(folder_.c_str());
  }

  pid_t maker_;
  fs::path folder_;
  fs::path file_;
};

}  // namespace

std::optional<std::string> users_sound_cookie() {
  const std::optional<fs::path> home = home_folder();
  const std::optional<uid_t> user = homes_user(home);
  if (!user) return std::nullopt;
  for (const fs::path& place : cookie_places(home)) {
    const int fd = open_users_own_to_read(place, *user, "[sound] refused the cookie");
    if (fd < 0) continue;
    if (std::optional<std::string> bytes = read_start(fd, SOUND_COOKIE_BYTES)) return bytes;
  }
  return std::nullopt;
}

void keep_library_files_out_of_users_home(const fs::path& private_parent) {
  if (::geteuid() != 0) return;
  static std::unique_ptr<RunsCookie> kept;  // the whole run's; removed at its exit
  kept.reset();
  try {
    const std::optional<std::string> users = users_sound_cookie();
    kept = std::make_unique<RunsCookie>(private_parent, users ? *users : random_bytes(SOUND_COOKIE_BYTES));
    ::setenv("PULSE_COOKIE", kept->path().c_str(), 1);
  } catch (const std::exception& error) {
    tell_refusal(std::string("[sound] no cookie of this run's own could be made (") + error.what() +
                 "), so the sound library connects to no sound server in this run as root");
    ::setenv("PULSE_SERVER", NO_SOUND_SERVER, 1);
  }
}

}  // namespace brilvane
