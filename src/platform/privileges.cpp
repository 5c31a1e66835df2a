#include "platform/privileges.h"

#include <unistd.h>

namespace brilvane {
namespace {

class LinuxPrivileges final : public Privileges {
 public:
  bool is_administrator() override { return geteuid() == 0; }

  // There is no consent-prompt relaunch on Linux: not available, and refused when asked anyway.
  bool can_relaunch_elevated() override { return false; }
  bool relaunch_elevated(const std::string&, const std::string&) override { return false; }
};

}  // namespace

Privileges& native_privileges() {
  static LinuxPrivileges privileges;
  return privileges;
}

}  // namespace brilvane
