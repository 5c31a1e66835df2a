// The feedback record's parts that need neither window nor network: the member order, the local
// log's lines and file mode, the posted body, the log tail and file excerpts, the outcome lines.
#include "utils/feedback_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

// The base ticket for most tests here. Its six members stand in the order a record must start
// with, the contact is an address by default, and the issue holds non-ASCII text and a line break
// for the log's escaping check. It carries no email member, so a test can tell when one was added.
Json sample_ticket(const std::string& contact = "user@example.com") {
  Json ticket = Json::object();
  ticket["ticket_type"] = "work_order";
  ticket["machine_id"] = "12345678901234567890";
  ticket["order_no"] = "A-1";
  ticket["contact"] = contact;
  ticket["issue"] = "灯带不亮\n第二行";
  ticket["created_at"] = "2026-05-16T09:05:07";
  return ticket;
}

// Lists the keys in iteration order, so that comparing the result checks their order as well as
// their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(FeedbackRecord, MembersFollowTheRecordOrder) {
  FeedbackRecordParts parts{.language = "system", .app_version = "V2.0.23", .build_date = "2026-05-16",
                            .mode = "music"};
  // The context repeats the key "mode", already set to "music" in the parts, to show what a
  // collision between two groups does.
  parts.context = {{"feedback_schema_version", 2}, {"mode", "context's own"}};
  parts.runtime_log_stats = {{"runtime_log_line_count", 3}};
  const Json plain = build_feedback_record(sample_ticket(), parts);
  // "mode" stays between "capture_source" and "feedback_schema_version", where its first group put
  // it, although its value comes from the context. The log file, tail and excerpt members appear
  // even though no log was given, while the diagnostic members are absent.
  EXPECT_EQ(keys_of(plain), (std::vector<std::string>{
                                "ticket_type", "machine_id", "order_no", "contact", "issue", "created_at", "language",
                                "app_version", "build_date", "platform", "capture_source", "mode",
                                "feedback_schema_version", "runtime_log_file", "runtime_log_tail",
                                "runtime_log_excerpt", "runtime_log_line_count"}));
  // An unset capture source is a null member, not a missing one.
  EXPECT_TRUE(plain["capture_source"].is_null());
  EXPECT_EQ(plain["platform"], "linux");
  EXPECT_EQ(plain["mode"], "context's own");  // a later group replaces in place

  parts.capture_source = "auto";
  parts.last_diagnostic_report_file = "diag.json";
  parts.last_diagnostic_text_file = "diag.txt";
  const Json with_reports = build_feedback_record(sample_ticket(), parts);
  EXPECT_EQ(with_reports["capture_source"], "auto");
  const std::vector<std::string> keys = keys_of(with_reports);
  // The four diagnostic members go in before the log statistics, so the statistics still close the
  // record. Taking the last five keys checks this without repeating the whole list.
  const std::vector<std::string> tail(keys.end() - 5, keys.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"last_diagnostic_report_file", "last_diagnostic_report_excerpt",
                                            "last_diagnostic_text_file", "last_diagnostic_text_excerpt",
                                            "runtime_log_line_count"}));
}

TEST(FeedbackLog, EachSubmissionIsOneWholeLineReadableByTheUserAlone) {
  test::TempFolder folder;
  // The test itself makes no "config" folder before the first append.
  const auto log_file = folder / "config" / "feedback_logs.jsonl";
  Json first = sample_ticket();
  append_feedback_record(log_file, first);
  Json second = sample_ticket("+86 138 0000 0000");
  append_feedback_record(log_file, second);

  const std::string text = test::read_bytes(log_file);
  // The second append must add to the file, not replace it. The exact comparison also checks that
  // each record ends with one line break and that none is left unescaped inside a record.
  EXPECT_EQ(text, dump_json_line(first) + "\n" + dump_json_line(second) + "\n");
  EXPECT_NE(text.find("灯带不亮\\n第二行"), std::string::npos);  // characters as they are, breaks escaped
  // The first contact is an address, yet the log gets no email member; that one is only derived
  // for the posted body.
  EXPECT_EQ(text.find("email"), std::string::npos);
  struct stat info{};
  ASSERT_EQ(::stat(log_file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds. 0600 lets the owner read and write
  // and gives group and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FeedbackLog, ARecordThatIsNoJsonWritesNothing) {
  test::TempFolder folder;
  const auto log_file = folder / "feedback_logs.jsonl";
  Json bad = sample_ticket();
  // The bytes 0xFF and 0xFE occur in no UTF-8 text, so the record cannot be written as JSON. The
  // failure has to come before the file is created, or an empty log would stay behind.
  bad["issue"] = "\xFF\xFE";
  EXPECT_THROW(append_feedback_record(log_file, bad), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(log_file));
}

TEST(FeedbackLog, AFailedAppendSaysWhichStepFailedOnWhichFile) {
  // On Linux each write to /dev/full fails with ENOSPC, which gives a full disk without filling
  // one.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A run as root appends to no device; any other user writes where the kernel lets it.
  const std::optional<std::string> told = test::run_unprivileged([] {
    try {
      append_feedback_record("/dev/full", sample_ticket());
    } catch (const std::system_error& e) {
      // The error comes back from the unprivileged run as one text, the code's number, a blank and
      // the message, so both can be checked below.
      return std::to_string(e.code().value()) + " " + e.what();
    }
    // Reached only when the append reports nothing; the ENOSPC check then fails and prints this
    // text.
    return std::string("no error from a full device");
  });
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->starts_with(std::to_string(ENOSPC) + " ")) << *told;
  EXPECT_NE(told->find("cannot write /dev/full"), std::string::npos) << *told;
}

TEST(FeedbackPost, BodyGetsAnEmailOnlyFromAnAddressLikeContact) {
  // The blanks around the contact are trimmed for the email, and the new member goes after the
  // ticket's own.
  const Json with_address = feedback_post_body(sample_ticket("  user@example.com "));
  EXPECT_EQ(keys_of(with_address).back(), "email");
  EXPECT_EQ(with_address["email"], "user@example.com");
  for (const char* contact : {"+86 138 0000 0000", ""}) EXPECT_FALSE(feedback_post_body(sample_ticket(contact)).contains("email"));
  Json own = sample_ticket();
  // An email already in the ticket wins over the one its contact would give.
  own["email"] = "kept@example.com";
  EXPECT_EQ(feedback_post_body(own)["email"], "kept@example.com");
  // A ticket without any contact must not throw either.
  EXPECT_FALSE(feedback_post_body(Json::object()).contains("email"));
}

TEST(FeedbackPost, OutcomeLines) {
  // 200 and 299 are the two ends of the success range. Without a status or an error the line
  // reports status 0.
  EXPECT_EQ(feedback_post_outcome_line(200, std::nullopt), "[feedback] synced -> Formspree (200)");
  EXPECT_EQ(feedback_post_outcome_line(299, std::nullopt), "[feedback] synced -> Formspree (299)");
  EXPECT_EQ(feedback_post_outcome_line(422, std::nullopt), "[feedback] Formspree HTTP error: 422");
  EXPECT_EQ(feedback_post_outcome_line(std::nullopt, std::nullopt), "[feedback] Formspree status=0");
  EXPECT_EQ(feedback_post_outcome_line(std::nullopt, std::string("Connection refused")),
            "[feedback] Formspree sync failed: Connection refused");
}

TEST(FeedbackExcerpts, TailAndFileExcerptsKeepTheirLastCharacters) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 130; ++i) lines.push_back("line " + std::to_string(i));
  const std::string tail = feedback_log_tail(lines);
  EXPECT_EQ(tail.substr(0, 9), "line 11\nl");
  EXPECT_TRUE(tail.ends_with("line 130"));
  EXPECT_EQ(feedback_log_tail({}), "");
  // The cap of 12,000 counts characters, not bytes: 11,999 x's and one three-byte character
  // remain, and that character is not cut.
  EXPECT_EQ(feedback_log_tail({std::string(13000, 'x') + "汉"}), std::string(11999, 'x') + "汉");

  test::TempFolder folder;
  const auto report = folder / "report.json";
  test::write_bytes(report, std::string(50000, 'a'));
  EXPECT_EQ(file_text_excerpt(report).size(), 50000u);
  // One character over the cap of 50,000 drops the first one, the "b".
  test::write_bytes(report, "b" + std::string(50000, 'a'));
  EXPECT_EQ(file_text_excerpt(report), std::string(50000, 'a'));
  // An invalid byte is left out of the excerpt without a replacement character.
  test::write_bytes(report, "ok\xFF!");
  EXPECT_EQ(file_text_excerpt(report), "ok!");
  EXPECT_EQ(file_text_excerpt(folder / "missing.json"), "");
  EXPECT_EQ(file_text_excerpt(std::nullopt), "");
}

}  // namespace
}  // namespace brilvane
