/*
 * Replaces chown and fchown for programs that link it. Each call passes its path through
 * run_hook() and then changes the owner by a direct system call, since calling the library name
 * would lead back here. The hook sits in one process-wide pointer, which the class's constructor
 * sets and its destructor frees.
 */
#include "support/owner_change_hook.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace brilvane::test {
namespace {

OwnerChangeHook::Hook* active_hook = nullptr;

// The hook runs once per call, never for a change the hook itself makes.
void run_hook(const std::filesystem::path& changed) {
  if (!active_hook) return;
  OwnerChangeHook::Hook* hook = active_hook;
  // Cleared while the hook runs, so a chown inside the hook goes straight to the system call
  // instead of recursing.
  active_hook = nullptr;
  (*hook)(changed);
  active_hook = hook;
}

std::filesystem::path path_of_descriptor(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink() adds no terminating NUL, so the returned length bounds the string.
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::filesystem::path(std::string(target, static_cast<size_t>(length))) : std::filesystem::path();
}

}  // namespace

OwnerChangeHook::OwnerChangeHook(Hook hook) { active_hook = new Hook(std::move(hook)); }

OwnerChangeHook::~OwnerChangeHook() {
  delete active_hook;
  active_hook = nullptr;
}

}  // namespace brilvane::test

extern "C" int chown(const char* path, uid_t owner, gid_t group) noexcept {
  brilvane::test::run_hook(path);
  return static_cast<int>(::syscall(SYS_fchownat, AT_FDCWD, path, owner, group, 0));
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept {
  brilvane::test::run_hook(brilvane::test::path_of_descriptor(fd));
  return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}
