#pragma once
// Administrator rights of this process and the elevated relaunch of the program.
// On Linux "administrator" means effective user id 0; an elevated relaunch has no form here and is
// always answered "not available" (false), never a pretended success.
#include <string>

namespace brilvane {

class Privileges {
 public:
  virtual ~Privileges() = default;

  // True when the process runs with administrator rights. Never throws.
  virtual bool is_administrator() = 0;

  // True when this system has an elevated relaunch at all (Linux: no). Never throws.
  virtual bool can_relaunch_elevated() = 0;

  // Asks the system to start `executable` with administrator rights and the command-line text
  // `parameters`. True only when the system accepted to start it; the caller keeps running.
  // Never throws.
  virtual bool relaunch_elevated(const std::string& executable, const std::string& parameters) = 0;
};

// The privileges of the running process (process-wide, stateless, any thread).
Privileges& native_privileges();

}  // namespace brilvane
