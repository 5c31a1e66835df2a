#pragma once
// The program's environment variables are named BRILVANE_<NAME>. The older QUORVALE_<NAME> of the
// same NAME is still read where the new one is unset, so what was set for earlier builds keeps
// working. Any thread (reads only).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

inline constexpr std::string_view ENV_PREFIX = "BRILVANE_";
inline constexpr std::string_view LEGACY_ENV_PREFIX = "QUORVALE_";

// Looks up one variable by its full name; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& full_name)>;

// The process environment.
std::optional<std::string> process_env(const std::string& full_name);

// BRILVANE_<name>, or QUORVALE_<name> when that is unset; none when both are. An empty `lookup`
// reads the process environment.
std::optional<std::string> product_env(std::string_view name, const EnvLookup& lookup = process_env);

}  // namespace brilvane
