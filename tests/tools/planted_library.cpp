// A library of someone else's that a run as root must never load: loaded anywhere, its constructor
// writes "euid <n>" into a file beside it, named as it is with ".loaded" added.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void tell_it_was_loaded() {
  Dl_info where{};
  if (::dladdr(reinterpret_cast<void*>(&tell_it_was_loaded), &where) == 0 || where.dli_fname == nullptr) return;
  const std::string marker = std::string(where.dli_fname) + ".loaded";
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = "euid " + std::to_string(::geteuid()) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) {
    // Nothing else to tell.
  }
  ::close(fd);
}

}  // namespace
