#pragma once
// The feedback record that a submitted support ticket becomes: the ticket, the application's
// version and state, the feedback context and excerpts of the logs. It is kept as one JSON line in
// the local feedback log (readable by the user alone) and posted to the feedback web form; this
// file holds the parts that need neither a window nor a network. Plain functions; any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

inline constexpr std::string_view FEEDBACK_LOG_FILE_NAME = "feedback_logs.jsonl";
inline constexpr std::string_view FEEDBACK_USER_AGENT = "Brilvane-feedback/1.0";
inline constexpr double FEEDBACK_POST_TIMEOUT_S = 12.0;
inline constexpr size_t FEEDBACK_TAIL_LINES = 120;
inline constexpr size_t FEEDBACK_TAIL_CHARS = 12000;
inline constexpr size_t DIAGNOSTIC_EXCERPT_CHARS = 50000;
// The operating system a record names.
inline constexpr std::string_view FEEDBACK_PLATFORM = "linux";

// What the window adds to a ticket, in record order. The optional diagnostic members are present
// only while the window holds the path of that report.
struct FeedbackRecordParts {
  std::string language;  // the stored language setting, "system" or a code
  std::string app_version;
  std::string build_date;
  std::optional<std::string> capture_source;  // none: null
  std::string mode;
  Json context = Json::object();  // the feedback context's members
  std::string runtime_log_file;   // file name only; "" without a runtime log
  std::string runtime_log_tail;
  std::string runtime_log_excerpt;
  std::optional<std::string> last_diagnostic_report_file;
  std::string last_diagnostic_report_excerpt;
  std::optional<std::string> last_diagnostic_text_file;
  std::string last_diagnostic_text_excerpt;
  Json runtime_log_stats = Json::object();
};

// The ticket's members, then the parts in record order; a member of a later group replaces one of
// the same name in its place.
Json build_feedback_record(const Json& ticket, const FeedbackRecordParts& parts);

// Appends the record as one line (dump_json_line and a line feed) to `log_file`, creating its
// folder and the file (mode 0600) when missing. Throws std::runtime_error (the serialisation's or
// the file system's) when the line cannot be written; nothing is written then.
void append_feedback_record(const std::filesystem::path& log_file, const Json& record);

// The posted body: the record, plus "email" (the trimmed contact) at the end when that contact
// holds an "@" and the record has no "email" yet.
Json feedback_post_body(const Json& record);

// The last `max_lines` debug lines joined by line feeds, cut to its last `max_chars` characters.
std::string feedback_log_tail(const std::vector<std::string>& debug_lines, size_t max_lines = FEEDBACK_TAIL_LINES,
                              size_t max_chars = FEEDBACK_TAIL_CHARS);

// The last `max_chars` characters of a file's text (invalid UTF-8 dropped); "" when no path is
// given, the file is missing or cannot be read.
std::string file_text_excerpt(const std::optional<std::filesystem::path>& path,
                              size_t max_chars = DIAGNOSTIC_EXCERPT_CHARS);

// The debug line that tells how a post ended: "[feedback] synced -> Formspree (<code>)" for a
// 2xx answer, "[feedback] Formspree HTTP error: <code>" for any other answer,
// "[feedback] Formspree status=0" for an answer without a status, and
// "[feedback] Formspree sync failed: <error>" when no answer came (`failure` set).
std::string feedback_post_outcome_line(std::optional<int> http_status, const std::optional<std::string>& failure);

}  // namespace brilvane
