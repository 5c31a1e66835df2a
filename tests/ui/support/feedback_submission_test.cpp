// A submitted ticket: the local feedback log line, the "saved" debug line, and the post that a
// loopback HTTPS form endpoint receives, byte for byte, with the outcome line of each answer.
#include "ui/support/feedback_submission.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include "support/temp_folder.h"
#include "ui/support/local_http_server.h"
#include "ui/widgets/widget_probe.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

// Takes a ticket through storing and sending against a local server. The record is first written
// as one line to the log file, then handed to the poster, which reports its outcome later through
// a callback as a single text line. The fixture collects those lines, so a test has to run the
// event loop until a line arrives before it reads the outcome or the recorded request. The path
// returned by a submission tells whether the ticket stayed on this computer, and an empty optional
// means it was handed to the poster.
Json ticket(const std::string& contact) {
  Json t = Json::object();
  t["ticket_type"] = "work_order";
  t["machine_id"] = "12345678901234567890";
  t["order_no"] = "";
  t["contact"] = contact;
  t["issue"] = "灯带不亮";
  t["created_at"] = "2026-05-16T09:05:07";
  return t;
}

// Member order matters here. The certificates are made from the folder and write to the error
// text, so both must be declared before them. The poster comes last and is destroyed first, while
// the line list its callback writes to still exists. That callback holds the fixture's own
// address, so an instance must stay where it was built.
struct FormEndpoint {
  QTemporaryDir certificate_folder;
  QString error;
  std::optional<test::TestCertificates> certificates = test::make_test_certificates(certificate_folder.path(), error);
  std::optional<test::LocalHttpServer> server;
  std::vector<std::string> lines;
  std::unique_ptr<FeedbackPoster> poster;

  // Without certificates the server and the poster stay empty, so a test must ask ready() and
  // leave before it touches either.
  explicit FormEndpoint(int timeout_ms = 12000) {
    if (!certificates) return;
    server.emplace(certificates);
    server->listen();
    poster = std::make_unique<FeedbackPoster>([this](std::string line) { lines.push_back(std::move(line)); },
                                              FeedbackPoster::Options{{certificates->ca}, timeout_ms});
  }
  bool ready() {
    if (!certificates) ADD_FAILURE() << "no test certificates: " << error.toStdString();
    return certificates.has_value();
  }
  void post(const QString& endpoint, const Json& record) {
    // The count is taken before the post, so a line that arrives at once is noticed as well as a
    // late one. Waiting for it here keeps one post under way at a time, and the lines end up in
    // the order of the posts.
    const size_t before = lines.size();
    poster->post(endpoint, record);
    EXPECT_TRUE(test::process_events_until([&] { return lines.size() > before; }));
  }
};

// Both halves of a submission, as the window runs them one after the other.
std::optional<std::filesystem::path> submit_feedback(const Json& ticket, const FeedbackRecordParts& parts,
                                                     const std::filesystem::path& log_file, const QString& endpoint,
                                                     FeedbackPoster& poster,
                                                     const std::function<void(const QString& line)>& append_debug_line) {
  // Storing comes first: if it throws, the send below is never reached and the exception goes to
  // the caller.
  const Json record = store_feedback_record(ticket, parts, log_file);
  return send_stored_feedback(record, log_file, endpoint, poster, append_debug_line);
}

TEST(FeedbackSubmission, StoresTheRecordThenPostsItsExactBody) {
  BRILVANE_HTTPS_TEST([] {
    FormEndpoint f;
    if (!f.ready()) return;
    f.server->route("/f/abc", {.status = 200, .body = R"({"ok": true})"});
    test::TempFolder folder;
    const auto log_file = folder / "config" / "feedback_logs.jsonl";
    std::vector<QString> debug_lines;
    const FeedbackRecordParts parts{.language = "zh-CN", .app_version = "V2.0.23", .build_date = "2026-05-16",
                                    .mode = "screen"};

    EXPECT_EQ(submit_feedback(ticket("user@example.com"), parts, log_file, f.server->url("/f/abc"), *f.poster,
                              [&](const QString& line) { debug_lines.push_back(line); }),
              std::nullopt)
        << "posted: not only kept here";
    // Built a second time from the same input, so the comparison holds only while the record
    // depends on nothing but the ticket and the parts.
    const Json record = build_feedback_record(ticket("user@example.com"), parts);
    EXPECT_EQ(test::read_bytes(log_file), dump_json_line(record) + "\n");
    EXPECT_EQ(debug_lines, std::vector<QString>{"[feedback] saved -> " + QString::fromStdString(log_file.string())});

    // The submission returns before the server has answered; the outcome line and the recorded
    // request can be checked only after this wait.
    ASSERT_TRUE(test::process_events_until([&] { return !f.lines.empty(); }));
    EXPECT_EQ(f.lines, std::vector<std::string>{"[feedback] synced -> Formspree (200)"});
    ASSERT_EQ(f.server->requests().size(), 1);
    const test::RecordedRequest& request = f.server->requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/f/abc");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("accept"), "application/json");
    EXPECT_EQ(request.headers.value("user-agent"), "Brilvane-feedback/1.0");
    // The posted body is the stored record plus an email member at its end, copied from the
    // contact. The log line does not carry that extra member.
    Json body = record;
    body["email"] = "user@example.com";
    EXPECT_EQ(request.body.toStdString(), dump_json_line(body));
    EXPECT_NE(request.body.indexOf("灯带不亮"), -1);  // as UTF-8, not escaped
  });
}

TEST(FeedbackSubmission, EachAnswerGetsItsLine) {
  BRILVANE_HTTPS_TEST([] {
    // The short limit of 300 ms lets the route that never answers end quickly.
    FormEndpoint f(300);
    if (!f.ready()) return;
    // 299 is the last code of the success range, so it must be reported as synced just like 200.
    f.server->route("/f/created", {.status = 299, .reason = "Fine"});
    f.server->route("/f/invalid", {.status = 422, .reason = "Unprocessable Entity"});
    f.server->route("/f/silent", {.never_answer = true});
    f.post(f.server->url("/f/created"), ticket(""));
    // A phone number is not an email address, so the second request must go out without an email
    // member.
    f.post(f.server->url("/f/invalid"), ticket("+49 30 1234"));
    f.post(f.server->url("/f/silent"), ticket(""));
    EXPECT_EQ(f.server->requests()[1].body.indexOf("email"), -1);

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // The port is read while the server still listens, since it reads as 0 after close(). Once
    // closed, nothing accepts connections there and the post fails.
    const QString unreachable = QString("https://127.0.0.1:%1/f/x").arg(closed.serverPort());
    closed.close();
    f.post(unreachable, ticket(""));

    // Started without certificates, so its address is not https. The poster has to turn it down
    // before connecting, which the connection count of 0 confirms.
    test::LocalHttpServer plain;
    plain.listen();
    f.post(plain.url("/f/abc"), ticket(""));
    EXPECT_EQ(plain.connections(), 0);

    ASSERT_EQ(f.lines.size(), 5u);
    EXPECT_EQ(f.lines[0], "[feedback] synced -> Formspree (299)");
    EXPECT_EQ(f.lines[1], "[feedback] Formspree HTTP error: 422");
    // Only the start is compared, because the rest is the error text of the failed request.
    EXPECT_EQ(f.lines[2].rfind("[feedback] Formspree sync failed: ", 0), 0u) << f.lines[2];
    EXPECT_EQ(f.lines[3].rfind("[feedback] Formspree sync failed: ", 0), 0u) << f.lines[3];
    EXPECT_EQ(f.lines[4], "[feedback] Formspree sync skipped: the form address is not an https address");
  });
}

TEST(FeedbackSubmission, NoEndpointNoPostAndAStoreFailureReachesTheCaller) {
  BRILVANE_HTTPS_TEST([] {
    std::vector<std::string> lines;
    FeedbackPoster poster([&](std::string line) { lines.push_back(std::move(line)); });
    test::TempFolder folder;
    std::vector<QString> debug_lines;
    const auto log = [&](const QString& line) { debug_lines.push_back(line); };
    EXPECT_EQ(submit_feedback(ticket(""), {}, folder / "feedback_logs.jsonl", "", poster, log),
              folder / "feedback_logs.jsonl")
        << "no address: kept on this computer only";
    // A second ticket must be appended and not replace the first: the log then holds two line
    // ends.
    submit_feedback(ticket(""), {}, folder / "feedback_logs.jsonl", "", poster, log);
    EXPECT_EQ(debug_lines.size(), 2u);
    EXPECT_EQ(poster.pending(), 0);
    EXPECT_TRUE(lines.empty());
    const std::string text = test::read_bytes(folder / "feedback_logs.jsonl");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    // A plain file takes the name of the log's parent folder, so the folder cannot be created and
    // storing fails. The debug line count stays at 2 and nothing is pending, so the failure came
    // before both the saved line and the post.
    test::write_bytes(folder / "blocked", "a file where the folder should be");
    EXPECT_ANY_THROW(submit_feedback(ticket(""), {}, folder / "blocked" / "feedback_logs.jsonl", "https://x/f/y",
                                     poster, log));
    EXPECT_EQ(debug_lines.size(), 2u);
    EXPECT_EQ(poster.pending(), 0);
  });
}

}  // namespace
}  // namespace brilvane
