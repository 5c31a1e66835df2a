/*
 * Defines openat for the program it is linked into: a call first goes through run_open_hook and is
 * then forwarded to the definition that dlsym finds next. The installed hook sits in one atomic
 * pointer shared by all threads, while a thread-local flag marks a thread that is inside the hook,
 * so its own opens skip it.
 */
#include "support/open_hook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string>

namespace brilvane::test {
namespace {

std::atomic<OpenHook::Hook*> active_open_hook{nullptr};
thread_local bool in_open_hook = false;

using OpenAt = int (*)(int, const char*, int, ...);

// The openat that would have been called: a sanitizer's in front of the C library, or the C
// library's own.
OpenAt next_openat() {
  static const OpenAt next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  return next;
}

std::filesystem::path opened_path(int folder, const char* name) {
  if (name == nullptr) return {};
  if (name[0] == '/' || folder == AT_FDCWD) return name;
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  // A folder linked to /tmp/a with name b gives /tmp/a/b. readlink adds no terminator, so the
  // length bounds the string.
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return name;
  return std::filesystem::path(std::string(target, static_cast<size_t>(length))) / name;
}

void run_open_hook(int folder, const char* name, int flags) {
  OpenHook::Hook* hook = active_open_hook.load();
  if (hook == nullptr || in_open_hook) return;
  // The hook may change errno; restoring it leaves the caller only what the open itself sets.
  const int kept = errno;
  in_open_hook = true;
  try {
    (*hook)(opened_path(folder, name), flags);
  } catch (...) {
    // A failing hook leaves the open as it would have been.
  }
  in_open_hook = false;
  errno = kept;
}

}  // namespace

OpenHook::OpenHook(Hook hook) { active_open_hook = new Hook(std::move(hook)); }

OpenHook::~OpenHook() { delete active_open_hook.exchange(nullptr); }

}  // namespace brilvane::test

extern "C" int openat(int folder, const char* name, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; otherwise a plain
  // folder open would read a mode that was never passed.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  brilvane::test::run_open_hook(folder, name, flags);
  return brilvane::test::next_openat()(folder, name, flags, mode);
}
