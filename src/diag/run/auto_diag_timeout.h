#pragma once
// The whole-run time limit of an automatic diagnostic run: BRILVANE_AUTO_DIAG_TIMEOUT_S, whole
// seconds from 10 to 120, default 60. Read once per start; one value serves the run throughout.
#include <optional>
#include <string>

namespace brilvane {

inline constexpr const char* AUTO_DIAG_TIMEOUT_ENV = "AUTO_DIAG_TIMEOUT_S";  // BRILVANE_ (or QUORVALE_) before it
inline constexpr int AUTO_DIAG_DEFAULT_TIMEOUT_S = 60;
inline constexpr int AUTO_DIAG_MIN_TIMEOUT_S = 10;
inline constexpr int AUTO_DIAG_MAX_TIMEOUT_S = 120;

// The limit for the variable's value (none: unset): the trimmed text read as a whole decimal number
// with an optional sign, clamped to 10 .. 120; 60 when it is no such number (empty, letters, a
// point, an exponent). Pure.
int auto_diag_timeout_for(const std::optional<std::string>& value);

// The limit from the process environment. Any thread.
int auto_diag_timeout_s();

}  // namespace brilvane
