#pragma once
// Sets or unsets environment variables for the length of a scope and restores the previous values.
// Tests only: the environment is process-wide, so no other thread may read it meanwhile.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace brilvane::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->name, it->value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets `name` to `value`, or unsets it when `value` is none.
  ScopedEnv& set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    apply(name, value);
    return *this;
  }

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  std::vector<Saved> saved_;
};

}  // namespace brilvane::test
