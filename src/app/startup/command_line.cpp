/*
 * Turns the argument list into options, a help request or an error, reading left to right and
 * stopping at the first help request or error. Each argument is cut at its first "=", the part
 * before it is matched against a fixed table by whole name or prefix, and the option found decides
 * whether a value is refused or required. Nothing is kept between calls.
 */
#include "app/startup/command_line.h"

#include <array>
#include <charconv>
#include <climits>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

enum class Option { help, headless, seconds, elevated };

struct LongOption {
  std::string_view name;
  Option option;
};

constexpr std::array<LongOption, 4> LONG_OPTIONS{{{"--help", Option::help},
                                                  {"--headless", Option::headless},
                                                  {"--seconds", Option::seconds},
                                                  {"--elevated", Option::elevated}}};

struct Matched {
  // Points into LONG_OPTIONS, which lives as long as the program; null exactly when error is set.
  const LongOption* option = nullptr;
  std::string error;
};

// A whole name wins at once; otherwise the prefix must fit one entry alone. "--s" gives --seconds,
// while "--he" fits both --help and --headless and is refused with both names listed.
Matched match_long_option(std::string_view word) {
  Matched result;
  std::vector<const LongOption*> candidates;
  for (const auto& option : LONG_OPTIONS) {
    if (option.name == word) return {&option, {}};
    // A bare "--", as left by "--=5", would be a prefix of every name; the length test makes it
    // unrecognized instead.
    if (word.size() > 2 && option.name.starts_with(word)) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return {candidates.front(), {}};
  if (candidates.empty()) {
    result.error = "unrecognized arguments: " + std::string(word);
    return result;
  }
  result.error = "ambiguous option: " + std::string(word) + " could match";
  for (std::size_t i = 0; i < candidates.size(); ++i)
    result.error += (i ? ", " : " ") + std::string(candidates[i]->name);
  return result;
}

// Whole decimal numbers only (optional sign, surrounding blanks allowed), within the int range.
std::optional<int> parse_seconds(std::string_view text) {
  const std::string_view digits = trim(text);
  std::string_view body = digits;
  // from_chars accepts a leading minus but no plus, so the plus is dropped first.
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Parsing must reach the end of the text, so "12x" and "1.5" are refused rather than read as 12
  // and 1.
  if (body.empty() || error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  // Parsed as long long so that a value such as 3000000000 is seen and refused here, not narrowed.
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& arguments) {
  CommandLineOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "-h") return HelpRequested{};
    if (!argument.starts_with("--") || argument == "--")
      return CommandLineError{"unrecognized arguments: " + std::string(argument)};

    const auto equals = argument.find('=');
    const std::string_view word = argument.substr(0, equals);
    const Matched matched = match_long_option(word);
    if (!matched.option) return CommandLineError{matched.error};
    const std::string long_name(matched.option->name);

    if (matched.option->option != Option::seconds) {
      // Even an empty value, as in "--headless=", is refused for a flag.
      if (equals != std::string_view::npos)
        return CommandLineError{"argument " + long_name + ": ignored explicit argument '" +
                                std::string(argument.substr(equals + 1)) + "'"};
      switch (matched.option->option) {
        case Option::help: return HelpRequested{};
        case Option::headless: options.headless = true; break;
        case Option::elevated: options.elevated = true; break;
        case Option::seconds: break;
      }
      continue;
    }

    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      // Taking the value moves the index on, so it is not parsed as an option next. "--seconds -5"
      // gives -5, since only a word starting with "--" is held back.
      value = arguments[++i];
    } else {
      return CommandLineError{"argument --seconds: expected one argument"};
    }
    const auto seconds = parse_seconds(value);
    if (!seconds)
      return CommandLineError{"argument --seconds: invalid int value: '" + std::string(value) + "'"};
    options.seconds = *seconds;
  }
  return options;
}

std::string usage_text(const std::string& program) {
  return "usage: " + program + " [-h] [--headless] [--seconds SECONDS]\n";
}

// The list is typed out, not built from LONG_OPTIONS, so an option added to the table does not
// show up here or in usage_text by itself.
std::string help_text(const std::string& program) {
  return usage_text(program) +
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n"
         "  --headless           Run without GUI\n"
         "  --seconds SECONDS    Headless run seconds\n";
}

}  // namespace brilvane
