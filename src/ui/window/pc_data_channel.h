#pragma once
// Which user input asks the ambient controller for the PC data channel: a mouse button press or
// double-click, a key press, a wheel turn, a touch begin or a tablet press, anywhere in the
// application. Pure; any thread.
#include <QEvent>
#include <optional>
#include <string>

namespace brilvane {

// "ui_" followed by the event type's name in lower case ("ui_mousebuttonpress") for the six
// qualifying types; none for every other type (moves, releases, focus, enter, leave...).
std::optional<std::string> pc_channel_reason(QEvent::Type type);

}  // namespace brilvane
