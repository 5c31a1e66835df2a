/*
 * Runs the chat button's action as a chain that stops at the first failure: check the address,
 * copy the id, explain what to do with it, then open the page. Each failure ends in the same
 * warning that chat is unavailable. The id is copied before the note is filled in, so it is on the
 * clipboard even when a faulty text ends the action there.
 */
#include "ui/support/support_chat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "ui/support/support_prompts.h"
#include "utils/chat_address.h"
#include "utils/unicode_text.h"

namespace brilvane {

// Scans once from left to right and never rescans the inserted id, so braces inside the id stay as
// they are. Doubled braces are tested before the field, so "{{machine_id}}" yields the literal
// "{machine_id}".
std::optional<QString> format_machine_id_text(const QString& text, const QString& machine_id) {
  static const QString FIELD = "{machine_id}";
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{' && text.mid(i, FIELD.size()) == FIELD) {
      out += machine_id;
      // One less than the field's length, because the loop's own increment steps over the last
      // character.
      i += FIELD.size() - 1;
    } else if (c == '{' || c == '}') {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

bool has_chat_address(const std::string& chat_url) { return is_web_address(unicode_trim(chat_url)); }

void open_online_chat(const std::string& chat_url, const std::string& machine_id, const std::string& window_machine_id,
                      const TextTable& t, SupportPrompts& prompts, QWidget* parent) {
  const QString title = t.text("feedback", "Feedback");
  const QString unavailable = t.text("chat_url_missing", "Chat is unavailable now. Please submit a ticket.");
  if (!has_chat_address(chat_url)) {
    prompts.warning(parent, title, unavailable);
    return;
  }
  const std::string address(unicode_trim(chat_url));
  const std::string id = machine_id.empty() ? window_machine_id : machine_id;
  const QString qid = QString::fromStdString(id);
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qid);

  QString note = t.text("chat_copy_note",
                        "Machine ID copied: {machine_id}\nPlease paste it into the machine_id field in chat/message form.");
  const QString guide = t.text("feedback_guide", "");
  // The guide is joined on before the placeholders are filled, so it may use {machine_id} too, and
  // a stray brace in it makes the whole note fail.
  if (!guide.isEmpty()) note += "\n\n" + guide;
  const std::optional<QString> filled = format_machine_id_text(note, qid);
  if (!filled) {
    prompts.warning(parent, title, unavailable);
    return;
  }
  prompts.information(parent, t.text("chat_copy_title", "Machine ID Copied"), *filled);

  const QUrl url(QString::fromStdString(chat_address_with_machine_id(address, id)), QUrl::StrictMode);
  // An invalid URL never reaches the desktop's opener, as the test stops at its first half.
  if (!url.isValid() || !prompts.open_url(url)) prompts.warning(parent, title, unavailable);
}

}  // namespace brilvane
