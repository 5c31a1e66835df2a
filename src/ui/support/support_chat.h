#pragma once
// The support chat: the feedback tab's chat button copies the machine id to the clipboard,
// explains that it is to be pasted into the chat, and opens the support team's chat page, with the
// id in its query, through the desktop's URL opener. No chat address is built in: without one (or
// with one that is not an http or https address) the button only says that chat is unavailable.
// GUI thread only.
#include <QString>
#include <optional>
#include <string>

#include "ui/text/text_table.h"

class QWidget;

namespace brilvane {

class SupportPrompts;

// `text` with "{machine_id}" replaced by `machine_id`, "{{" and "}}" as literal braces; none when
// the text holds another field or an unmatched brace.
std::optional<QString> format_machine_id_text(const QString& text, const QString& machine_id);

// True when `chat_url` (blanks around it ignored) is an address the chat button opens: an http or
// https address. Texts ask the user to send something through chat only then.
bool has_chat_address(const std::string& chat_url);

// The window's chat action. `machine_id` is the dialog's id, `window_machine_id` the one used
// when that is empty. The boxes stand over `parent`, or over the dialog open over it.
void open_online_chat(const std::string& chat_url, const std::string& machine_id, const std::string& window_machine_id,
                      const TextTable& t, SupportPrompts& prompts, QWidget* parent);

}  // namespace brilvane
