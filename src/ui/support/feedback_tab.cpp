/*
 * Shows a support form and turns its fields into a ticket for the owner's callback, which reports
 * back through a completion function, possibly much later. The submit button doubles as the state
 * of the form: it is disabled while a ticket is under way and enabled again by the outcome or by a
 * fresh start. A counter of fresh starts ties each outcome to the form it was sent from, so a late
 * answer does not disturb a newly opened one. The chat button just passes on the machine ID.
 */
#include "ui/support/feedback_tab.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "ui/support/support_prompts.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

constexpr const char* GUIDE_STYLE =
    "color: rgba(236,246,255,0.92);background: rgba(56,122,196,0.18);border: 1px solid rgba(132,198,255,0.35);"
    "border-radius: 8px;padding: 8px 10px;";
constexpr const char* NOTE_STYLE = "color: rgba(226,236,255,0.85);";
constexpr int ISSUE_MIN_HEIGHT = 120;

// Unicode white space removed from both ends.
std::string trimmed_utf8(const QString& text) { return std::string(unicode_trim(text.toStdString())); }

// The stretch takes up the spare width, so the button keeps its natural size at the left. The row
// has no parent yet; the caller's `addLayout` takes ownership.
QHBoxLayout* left_aligned_row(QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(button);
  row->addStretch(1);
  return row;
}

}  // namespace

// The three typed fields lose white space at both ends, while the machine ID and the time are
// taken as given. Nothing is rejected here: an empty issue is caught by the form before this is
// called.
Json make_feedback_ticket(const std::string& machine_id, const QString& order_no, const QString& contact,
                          const QString& issue, const QString& created_at) {
  Json ticket = Json::object();
  ticket["ticket_type"] = "work_order";
  ticket["machine_id"] = machine_id;
  ticket["order_no"] = trimmed_utf8(order_no);
  ticket["contact"] = trimmed_utf8(contact);
  ticket["issue"] = trimmed_utf8(issue);
  ticket["created_at"] = created_at.toStdString();
  return ticket;
}

// Local wall-clock time without an offset, in the form 2024-03-09T14:05:07.
QString local_iso_seconds() { return QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss"); }

FeedbackTab::FeedbackTab(const TextTable& t, std::string machine_id, FeedbackCallback on_feedback,
                         ChatCallback on_open_chat, SupportPrompts& prompts, QWidget* parent)
    : QWidget(parent),
      t_(t),
      machine_id_(std::move(machine_id)),
      on_feedback_(std::move(on_feedback)),
      on_open_chat_(std::move(on_open_chat)),
      prompts_(prompts) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);

  lbl_feedback_guide = new QLabel(t_.text("feedback_guide", ""), this);
  lbl_feedback_guide->setWordWrap(true);
  lbl_feedback_guide->setStyleSheet(GUIDE_STYLE);
  layout->addWidget(lbl_feedback_guide);

  layout->addWidget(new QLabel(t_.text("machine_id", "Machine ID"), this));
  edit_machine_id = new QLineEdit(QString::fromStdString(machine_id_), this);
  edit_machine_id->setReadOnly(true);
  layout->addWidget(edit_machine_id);

  layout->addWidget(new QLabel(t_.text("order_no", "Order No"), this));
  edit_order_no = new QLineEdit(this);
  layout->addWidget(edit_order_no);

  layout->addWidget(new QLabel(t_.text("contact", "Email / Phone"), this));
  edit_contact = new QLineEdit(this);
  layout->addWidget(edit_contact);

  layout->addWidget(new QLabel(t_.text("issue_desc", "Issue Description"), this));
  edit_issue = new QPlainTextEdit(this);
  edit_issue->setMinimumHeight(ISSUE_MIN_HEIGHT);
  layout->addWidget(edit_issue);

  // The inner lookup serves as the fallback of the outer one: "submit_ticket" first, then
  // "submit", then the English word.
  btn_submit_feedback = new QPushButton(t_.text("submit_ticket", t_.text("submit", "Submit")), this);
  layout->addLayout(left_aligned_row(btn_submit_feedback));
  layout->addSpacing(8);

  layout->addWidget(new QLabel(t_.text("message_board", "Message"), this));
  lbl_message_note = new QLabel(t_.text("message_note", ""), this);
  lbl_message_note->setWordWrap(true);
  lbl_message_note->setStyleSheet(NOTE_STYLE);
  layout->addWidget(lbl_message_note);

  btn_open_chat = new QPushButton(t_.text("open_chat", "Online Chat / Leave Message"), this);
  layout->addLayout(left_aligned_row(btn_open_chat));

  connect(btn_submit_feedback, &QPushButton::clicked, this, [this] { _submit_feedback(); });
  connect(btn_open_chat, &QPushButton::clicked, this, [this] { _open_chat(); });
}

void FeedbackTab::_submit_feedback() {
  // A disabled button means a ticket is still under way, so a call that does not come from a click
  // cannot send a second one.
  if (!btn_submit_feedback->isEnabled()) return;
  // Tested after trimming, so an issue made of blanks or line breaks counts as missing. The button
  // is still enabled here and the user can go on typing.
  if (trimmed_utf8(edit_issue->toPlainText()).empty()) {
    prompts_.warning(this, t_.text("feedback", "Feedback"), t_.text("issue_required", "Please input issue description."));
    return;
  }
  // Must come before the callback, which may report its outcome before it returns; disabling
  // afterwards would leave the button locked.
  btn_submit_feedback->setEnabled(false);
  try {
    const Json ticket = make_feedback_ticket(machine_id_, edit_order_no->text(), edit_contact->text(),
                                             edit_issue->toPlainText(), clock_text());
    // The dialog may be closed before a late outcome arrives; then nobody is told.
    FeedbackDone done = [tab = QPointer<FeedbackTab>(this), form = fresh_starts_](const FeedbackOutcome& outcome) {
      // The counter's value is captured at submission. If it was 0 then and `start_afresh` has
      // since made it 1, the outcome is dropped, and the new form keeps its text and button state.
      if (tab && tab->fresh_starts_ == form) tab->show_outcome(outcome);
    };
    if (on_feedback_)
      on_feedback_(ticket, std::move(done));
    else
      done({});
  } catch (const std::exception& e) {
    // Covers a ticket that cannot be built and a callback that throws before finishing; without it
    // the button would stay disabled.
    show_outcome({.error = e.what()});
  }
}

// Handles three cases: an error, a record stored only locally, whose path is shown, and a plain
// success.
void FeedbackTab::show_outcome(const FeedbackOutcome& outcome) {
  btn_submit_feedback->setEnabled(true);
  const QString title = t_.text("feedback", "Feedback");
  if (outcome.error) {
    prompts_.critical(this, title,
                      t_.text("submit_failed", "Submit failed") + ": " + QString::fromStdString(*outcome.error));
    // Leaves early so that the issue text survives a failure and can be submitted again.
    return;
  }
  prompts_.information(this, title,
                       outcome.saved_only ? fill_placeholders(t_.text("feedback_saved_local"),
                                                              {{"path", QString::fromStdString(*outcome.saved_only)}})
                                          : t_.text("submitted", "Submitted."));
  // Order number and contact stay filled in for a further ticket; `start_afresh` is what clears
  // them.
  edit_issue->clear();
}

void FeedbackTab::start_afresh() {
  // Makes outcomes of earlier submissions stale, which is why the button can be enabled below even
  // while one is still outstanding.
  ++fresh_starts_;
  edit_order_no->clear();
  edit_contact->clear();
  edit_issue->clear();
  btn_submit_feedback->setEnabled(true);
}

void FeedbackTab::_open_chat() {
  if (on_open_chat_) on_open_chat_(machine_id_);
}

}  // namespace brilvane
