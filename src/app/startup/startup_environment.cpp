/*
 * Readies a starting process by making stdout and stderr writable, merging the required Qt logging
 * rules into the environment, and answering whether a Qt message is known noise.
 */
#include "app/startup/startup_environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

constexpr std::array<std::string_view, 2> NOISY_QT_MESSAGES{
    "QWindowsBackingStore::flush: GetDC failed",
    "qt.qpa.window: SetProcessDpiAwarenessContext() failed"};

void open_null_device_as(int stream) {
  // EBADF alone marks a closed descriptor, so an open or redirected stream keeps its target.
  if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) return;
  const int null_device = ::open("/dev/null", O_WRONLY);
  if (null_device < 0) return;
  // open returns the lowest free number: with stdin open and stdout closed it is already 1, and
  // closing it would undo the repair. With stdin closed too it is 0, which is copied to 1 and then
  // released.
  if (null_device != stream) {
    ::dup2(null_device, stream);
    ::close(null_device);
  }
}

}  // namespace

void ensure_standard_streams() {
  open_null_device_as(STDOUT_FILENO);
  open_null_device_as(STDERR_FILENO);
}

std::string extended_logging_rules(const std::optional<std::string>& current) {
  const std::string rules(trim(current.value_or("")));
  // A blank value counts as none, so the result never starts with a bare ";".
  if (rules.empty()) return std::string(REQUIRED_QT_LOGGING_RULES);
  return rules + ";" + std::string(REQUIRED_QT_LOGGING_RULES);
}

void apply_qt_logging_rules() {
  const char* current = std::getenv("QT_LOGGING_RULES");
  const std::string rules = extended_logging_rules(current ? std::optional<std::string>(current) : std::nullopt);
  ::setenv("QT_LOGGING_RULES", rules.c_str(), 1);
}

bool is_noisy_qt_message(std::string_view message) {
  for (const auto noisy : NOISY_QT_MESSAGES)
    if (message.find(noisy) != std::string_view::npos) return true;
  return false;
}

}  // namespace brilvane
