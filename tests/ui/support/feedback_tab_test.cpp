// The feedback tab: its form, the ticket it builds, and what the user is told for each outcome.
#include "ui/support/feedback_tab.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "ui/support/recording_prompts.h"
#include "ui/support/english_texts.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Checks the ticket builder alone, then drives the tab through its buttons with recorded message
// boxes in place of real ones. A click builds a ticket from the fields and passes it to the submit
// callback together with a done function. The outcome given to done decides the box that is shown
// and whether the issue is cleared. The tests cover the three ways a callback can behave: it calls
// done at once, keeps it for later, or throws.
TEST(FeedbackTicket, MembersAreTrimmedAndInOrder) {
  // Trimming works at both ends only and knows Unicode spaces: the tab after "A-1" and the
  // ideographic space U+3000 before the address go, while the line break between the two issue
  // lines stays.
  const Json ticket = make_feedback_ticket("12345678901234567890", "  A-1\t", "\u3000user@example.com ",
                                           "\n  灯不亮\n第二行 \n", "2026-05-16T09:05:07");
  EXPECT_EQ(ticket.dump(), R"({"ticket_type":"work_order","machine_id":"12345678901234567890","order_no":"A-1",)"
                           R"("contact":"user@example.com","issue":"灯不亮\n第二行","created_at":"2026-05-16T09:05:07"})");
  // Ten characters of date, the T at index 10 and eight of time make 19, so there is no room for
  // milliseconds or a zone suffix.
  EXPECT_EQ(local_iso_seconds().size(), 19);
  EXPECT_EQ(local_iso_seconds()[10], 'T');
}

TEST(FeedbackTab, SubmitHandsOverTheTicketAndClearsOnlyTheIssue) {
  BRILVANE_WIDGET_TEST([] {
    test::RecordingPrompts prompts;
    std::vector<Json> tickets;
    std::vector<std::string> chats;
    // The submit callback reads this by reference at each click, so setting it later in the test
    // changes the outcome of the next submission.
    std::optional<std::string> saved_only;  // none: the ticket was sent
    FeedbackTab tab(
        test::english_texts(), "12345678901234567890",
        [&](const Json& ticket, const FeedbackTab::FeedbackDone& done) {
          tickets.push_back(ticket);
          // Reports the outcome before the callback returns, so box and fields are already final
          // when click() comes back.
          done({.saved_only = saved_only});
        },
        [&](const std::string& id) { chats.push_back(id); }, prompts);
    // Replaces the clock so that created_at can be compared with a fixed text.
    tab.clock_text = [] { return QString("2026-05-16T09:05:07"); };
    EXPECT_TRUE(tab.edit_machine_id->isReadOnly());
    EXPECT_EQ(tab.edit_machine_id->text(), "12345678901234567890");
    EXPECT_EQ(tab.btn_submit_feedback->text(), test::english_texts().text("submit_ticket"));

    // Spaces and line breaks alone count as no issue: the user gets a warning and the callback is
    // not called.
    tab.edit_issue->setPlainText("  \n \n");
    tab.btn_submit_feedback->click();
    EXPECT_TRUE(tickets.empty());
    ASSERT_EQ(prompts.kinds(), QStringList{"warning"});
    EXPECT_EQ(prompts.boxes[0].text, test::english_texts().text("issue_required"));

    tab.edit_order_no->setText(" 42 ");
    tab.edit_issue->setPlainText(" strip stays dark ");
    tab.btn_submit_feedback->click();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0]["order_no"], "42");
    EXPECT_EQ(tickets[0]["contact"], "");
    EXPECT_EQ(tickets[0]["issue"], "strip stays dark");
    EXPECT_EQ(tickets[0]["machine_id"], tab.edit_machine_id->text().toStdString());
    EXPECT_EQ(tickets[0]["created_at"], "2026-05-16T09:05:07");
    EXPECT_EQ(prompts.boxes.back().kind, "information");
    EXPECT_EQ(prompts.boxes.back().title, test::english_texts().text("feedback"));
    EXPECT_EQ(prompts.boxes.back().text, test::english_texts().text("submitted"));
    EXPECT_TRUE(tab.edit_issue->toPlainText().isEmpty());
    // The trimming touched only the ticket; the field keeps the text as typed, ready for a further
    // ticket.
    EXPECT_EQ(tab.edit_order_no->text(), " 42 ");

    tab.btn_submit_feedback->click();  // the issue box is empty again
    EXPECT_EQ(prompts.boxes.back().kind, "warning");

    // Sent nowhere (no feedback address): the box says where it was kept, never "Submitted."
    saved_only = "/home/u/.local/share/Brilvane/config/feedback_logs.jsonl";
    // The earlier success emptied the box, so it needs text again or the click would only bring
    // the warning.
    tab.edit_issue->setPlainText("again");
    tab.btn_submit_feedback->click();
    EXPECT_EQ(prompts.boxes.back().kind, "information");
    EXPECT_NE(prompts.boxes.back().text, test::english_texts().text("submitted"));
    EXPECT_TRUE(prompts.boxes.back().text.contains("saved on this computer"));
    EXPECT_TRUE(prompts.boxes.back().text.endsWith(QString::fromStdString(*saved_only)));

    tab.btn_open_chat->click();
    EXPECT_EQ(chats, std::vector<std::string>{"12345678901234567890"});
  });
}

TEST(FeedbackTab, AFailedHandOverKeepsTheIssueAndSaysWhy) {
  BRILVANE_WIDGET_TEST([] {
    test::RecordingPrompts prompts;
    FeedbackTab tab(
        test::english_texts(), "1",
        [](const Json&, const FeedbackTab::FeedbackDone&) { throw std::runtime_error("disk full"); }, {}, prompts);
    tab.edit_issue->setPlainText("broken");
    tab.btn_submit_feedback->click();
    ASSERT_EQ(prompts.kinds(), QStringList{"critical"});
    EXPECT_EQ(prompts.boxes[0].text, test::english_texts().text("submit_failed") + ": disk full");
    EXPECT_EQ(tab.edit_issue->toPlainText(), "broken");
    // The button must come back after the exception, or the user could not try again with the kept
    // text.
    EXPECT_TRUE(tab.btn_submit_feedback->isEnabled());
    tab.btn_open_chat->click();  // no chat callback: nothing happens
    EXPECT_EQ(prompts.boxes.size(), 1u);
  });
}

// The outcome comes later (the record is stored on a worker): until then the button takes no
// second ticket, and the box, the cleared issue and the button follow the outcome.
TEST(FeedbackTab, OneTicketIsUnderWayAtATime) {
  BRILVANE_WIDGET_TEST([] {
    test::RecordingPrompts prompts;
    // Holds each done function past the end of the callback, so the test chooses when an outcome
    // arrives.
    std::vector<FeedbackTab::FeedbackDone> pending;
    FeedbackTab tab(
        test::english_texts(), "1",
        [&](const Json&, FeedbackTab::FeedbackDone done) { pending.push_back(std::move(done)); }, {}, prompts);
    tab.edit_issue->setPlainText("dark");
    tab.btn_submit_feedback->click();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(tab.btn_submit_feedback->isEnabled());
    tab.btn_submit_feedback->click();
    // The click above does nothing on a disabled button. This direct call bypasses the button, so
    // the submit method itself must also refuse while a ticket is under way.
    tab._submit_feedback();
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(tab.edit_issue->toPlainText(), "dark");

    // An error outcome leaves the text in place, which is why the next click can send it again
    // without typing.
    pending[0]({.error = "disk full"});
    ASSERT_EQ(prompts.kinds(), QStringList{"critical"});
    EXPECT_EQ(prompts.boxes[0].text, test::english_texts().text("submit_failed") + ": disk full");
    EXPECT_EQ(tab.edit_issue->toPlainText(), "dark");
    EXPECT_TRUE(tab.btn_submit_feedback->isEnabled());

    tab.btn_submit_feedback->click();
    ASSERT_EQ(pending.size(), 2u);
    // An outcome with neither an error nor a saved path means sent: the submitted box appears and
    // the issue is cleared.
    pending[1]({});
    EXPECT_EQ(prompts.boxes.back().kind, "information");
    EXPECT_EQ(prompts.boxes.back().text, test::english_texts().text("submitted"));
    EXPECT_TRUE(tab.edit_issue->toPlainText().isEmpty());
    EXPECT_TRUE(tab.btn_submit_feedback->isEnabled());
  });
}

}  // namespace
}  // namespace brilvane
