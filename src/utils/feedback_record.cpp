/*
 * Turns a support ticket into a record, stores it as a line of a local log and prepares the body
 * that is posted. The excerpt helpers cut log text down to a size fit for the record's parts,
 * build_feedback_record merges such parts with the ticket, and the result suits both
 * append_feedback_record and feedback_post_body, which do not depend on each other.
 * feedback_post_outcome_line words the result of the post.
 */
#include "utils/feedback_record.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/owned_files.h"
#include "utils/json_text.h"
#include "utils/private_append.h"
#include "utils/run_files.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

const char* step_text(AppendFailure::Step step) {
  switch (step) {
    case AppendFailure::Step::open: return "cannot open";
    case AppendFailure::Step::write: return "cannot write";
    case AppendFailure::Step::close: return "cannot close";
  }
  return "cannot append to";
}

}  // namespace

Json build_feedback_record(const Json& ticket, const FeedbackRecordParts& parts) {
  Json record = ticket.is_object() ? ticket : Json::object();
  record["language"] = parts.language;
  record["app_version"] = parts.app_version;
  record["build_date"] = parts.build_date;
  record["platform"] = FEEDBACK_PLATFORM;
  record["capture_source"] = parts.capture_source ? Json(*parts.capture_source) : Json(nullptr);
  record["mode"] = parts.mode;
  // Context members can replace those set above, such as mode, but not the runtime log members,
  // which are written after them.
  for (const auto& [key, value] : parts.context.items()) record[key] = value;
  record["runtime_log_file"] = parts.runtime_log_file;
  record["runtime_log_tail"] = parts.runtime_log_tail;
  record["runtime_log_excerpt"] = parts.runtime_log_excerpt;
  if (parts.last_diagnostic_report_file) {
    record["last_diagnostic_report_file"] = *parts.last_diagnostic_report_file;
    record["last_diagnostic_report_excerpt"] = parts.last_diagnostic_report_excerpt;
  }
  if (parts.last_diagnostic_text_file) {
    record["last_diagnostic_text_file"] = *parts.last_diagnostic_text_file;
    record["last_diagnostic_text_excerpt"] = parts.last_diagnostic_text_excerpt;
  }
  // Written last, so a member here wins over one of the same name from the ticket, the context or
  // the parts above.
  for (const auto& [key, value] : parts.runtime_log_stats.items()) record[key] = value;
  return record;
}

void append_feedback_record(const std::filesystem::path& log_file, const Json& record) {
  std::string line;
  try {
    // The line is complete before the file system is touched, so a record that cannot be
    // serialised leaves no new folder or file behind.
    line = dump_json_line(record) + "\n";
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("the feedback record cannot be written as JSON: ") + e.what());
  }
  // A bare file name has no folder to create.
  if (log_file.has_parent_path()) create_owned_directories(log_file.parent_path());
  if (const auto failure = append_private_file(log_file, line))
    throw std::system_error(failure->error, std::generic_category(),
                            std::string(step_text(failure->step)) + " " + log_file.string());
}

Json feedback_post_body(const Json& record) {
  Json body = record;
  const auto contact = body.find("contact");
  const std::string trimmed = contact == body.end() ? "" : std::string(unicode_trim(text_of(*contact)));
  if (trimmed.find('@') != std::string::npos && !body.contains("email")) body["email"] = trimmed;
  return body;
}

std::string feedback_log_tail(const std::vector<std::string>& debug_lines, size_t max_lines, size_t max_chars) {
  if (debug_lines.empty()) return "";
  // The comparison keeps the unsigned subtraction from wrapping; 150 lines with a limit of 120
  // start at index 30.
  const size_t first = debug_lines.size() > max_lines ? debug_lines.size() - max_lines : 0;
  std::string joined;
  for (size_t i = first; i < debug_lines.size(); ++i) {
    if (i > first) joined += '\n';
    joined += debug_lines[i];
  }
  return std::string(utf8_tail(joined, max_chars));
}

std::string file_text_excerpt(const std::optional<std::filesystem::path>& path, size_t max_chars) {
  if (!path) return "";
  // A code point takes at most four bytes: the file's end is all that is read.
  const std::optional<std::string> bytes = read_file_tail(*path, 4 * max_chars);
  if (!bytes) return "";
  // The byte cut can fall inside a character, whose leftover bytes are dropped here; plain ASCII
  // can still leave four times too many characters, so utf8_tail cuts again.
  const std::string text = drop_invalid_utf8(*bytes);
  return std::string(utf8_tail(text, max_chars));
}

std::string feedback_post_outcome_line(std::optional<int> http_status, const std::optional<std::string>& failure) {
  if (failure) return "[feedback] Formspree sync failed: " + *failure;
  // A missing status and a status of 0 share one line; 204 counts as synced, 304 as an HTTP error.
  const int code = http_status.value_or(0);
  if (code >= 200 && code < 300) return "[feedback] synced -> Formspree (" + std::to_string(code) + ")";
  if (code == 0) return "[feedback] Formspree status=0";
  return "[feedback] Formspree HTTP error: " + std::to_string(code);
}

}  // namespace brilvane
