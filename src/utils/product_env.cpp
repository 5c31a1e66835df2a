/*
 * Reads environment variables by full name, trying the current prefix before the legacy one.
 */
#include "utils/product_env.h"

#include <cstdlib>

namespace brilvane {
namespace {

const EnvLookup PROCESS_ENV = process_env;

}  // namespace

std::optional<std::string> process_env(const std::string& full_name) {
  const char* value = std::getenv(full_name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> product_env(std::string_view name, const EnvLookup& lookup) {
  const EnvLookup& read = lookup ? lookup : PROCESS_ENV;
  // A variable set to empty text still counts as set and hides the legacy one.
  if (auto value = read(std::string(ENV_PREFIX) + std::string(name))) return value;
  return read(std::string(LEGACY_ENV_PREFIX) + std::string(name));
}

}  // namespace brilvane
