#include "platform/users_environment.h"

#include <cstdlib>
#include <map>
#include <string_view>

extern char** environ;

namespace brilvane {
namespace {

struct Change {
  std::optional<std::string> users;
  std::optional<std::string> libraries;
};

// Written on the main thread before any other thread starts, read after.
std::map<std::string, Change>& changes() {
  static std::map<std::string, Change> made;
  return made;
}

std::optional<std::string> env_now(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void apply(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

// The change made to `name` that still stands, or none.
const Change* standing_change(const std::string& name) {
  const auto found = changes().find(name);
  if (found == changes().end() || env_now(name) != found->second.libraries) return nullptr;
  return &found->second;
}

}  // namespace

std::optional<std::string> users_env(const std::string& name) {
  const Change* change = standing_change(name);
  return change != nullptr ? change->users : env_now(name);
}

std::vector<std::string> users_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (standing_change(name) == nullptr) entries.emplace_back(text);
  }
  for (const auto& [name, change] : changes())
    if (standing_change(name) != nullptr && change.users) entries.push_back(name + "=" + *change.users);
  return entries;
}

void set_for_libraries(const std::string& name, const std::optional<std::string>& value) {
  const std::optional<std::string> users = users_env(name);
  changes()[name] = Change{users, value};
  apply(name, value);
}

void restore_users_environment() {
  for (const auto& [name, change] : changes())
    if (standing_change(name) != nullptr) apply(name, change.users);
  changes().clear();
}

}  // namespace brilvane
