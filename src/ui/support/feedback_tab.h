#pragma once
// The feedback tab of the settings dialog: the read-only machine id, order number, contact and
// issue description, the submit button that hands a ticket to the owner, and the chat button.
// The form starts empty with every opening of its dialog (`start_afresh` at each close); the tab
// keeps no state beyond its widgets and the count of those fresh starts. GUI thread only.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/text/text_table.h"
#include "utils/json_convert.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brilvane {

class SupportPrompts;

// The support ticket: ticket_type "work_order", machine_id, order_no, contact, issue, created_at,
// in this order (the first members of every stored and posted feedback record).
Json make_feedback_ticket(const std::string& machine_id, const QString& order_no, const QString& contact,
                          const QString& issue, const QString& created_at);

// The local time now as "YYYY-MM-DDTHH:MM:SS".
QString local_iso_seconds();

class FeedbackTab : public QWidget {
  Q_OBJECT

 public:
  // How a hand-over ended: the file the ticket was only saved in when it was sent nowhere (none
  // when it was sent), or the reason it was not accepted.
  struct FeedbackOutcome {
    std::optional<std::string> saved_only;
    std::optional<std::string> error;
  };
  // Given the outcome on the GUI thread, once; it may come after the callback has returned.
  using FeedbackDone = std::function<void(const FeedbackOutcome& outcome)>;
  // Takes the ticket and gives its outcome to `done`; a throw means it was not accepted.
  using FeedbackCallback = std::function<void(const Json& ticket, FeedbackDone done)>;
  // Takes the machine id.
  using ChatCallback = std::function<void(const std::string& machine_id)>;

  FeedbackTab(const TextTable& t, std::string machine_id, FeedbackCallback on_feedback, ChatCallback on_open_chat,
              SupportPrompts& prompts, QWidget* parent = nullptr);

  // The clock of the ticket's created_at; tests replace it.
  std::function<QString()> clock_text = local_iso_seconds;

  // The submit button: checks the issue, builds the ticket, hands it over and tells the outcome.
  // The button stays disabled until the outcome is in, so one ticket is under way at a time.
  void _submit_feedback();
  // The chat button: hands the machine id to the chat callback, when there is one.
  void _open_chat();
  // Empties the form and enables the submit button; a ticket handed over before tells its outcome
  // to nobody, as if its dialog were gone.
  void start_afresh();

  QLabel* lbl_feedback_guide = nullptr;
  QLineEdit* edit_machine_id = nullptr;
  QLineEdit* edit_order_no = nullptr;
  QLineEdit* edit_contact = nullptr;
  QPlainTextEdit* edit_issue = nullptr;
  QPushButton* btn_submit_feedback = nullptr;
  QLabel* lbl_message_note = nullptr;
  QPushButton* btn_open_chat = nullptr;

 private:
  void show_outcome(const FeedbackOutcome& outcome);

  const TextTable& t_;
  std::string machine_id_;
  FeedbackCallback on_feedback_;
  ChatCallback on_open_chat_;
  SupportPrompts& prompts_;
  uint64_t fresh_starts_ = 0;  // the outcome of a ticket is told only to the form it came from
};

}  // namespace brilvane
