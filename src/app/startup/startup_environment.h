#pragma once
// Preparing the process before anything else runs: standard streams that always accept writes,
// the Qt logging rules that silence the platform plug-in's chatter, and the filter of two known
// noisy Qt messages. Main thread, at the very start.
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

inline constexpr std::string_view REQUIRED_QT_LOGGING_RULES = "qt.qpa.*=false;qt.qpa.backingstore=false";

// Opens the null device as standard output and standard error where either is missing (closed
// descriptor), so later writes never fail.
void ensure_standard_streams();

// The new QT_LOGGING_RULES value: the current one (trimmed) followed by ";" and the required
// rules, or the required rules alone when there is none.
std::string extended_logging_rules(const std::optional<std::string>& current);

// Sets QT_LOGGING_RULES to the extended value. Before any thread starts.
void apply_qt_logging_rules();

// True for a message that holds one of the two known noisy texts.
bool is_noisy_qt_message(std::string_view message);

}  // namespace brilvane
