/*
 * Looks up interface texts by key and fills named placeholders in them. Filling and listing
 * placeholders share one pattern, so both agree on what counts as a placeholder.
 */
#include "ui/text/text_table.h"

#include <QRegularExpression>
#include <stdexcept>

namespace brilvane {

QString TextTable::text(std::string_view key) const {
  const auto found = entries_.find(key);
  // For keys that must exist: a missing one throws with its name, while the overload below returns
  // the caller's fallback.
  if (found == entries_.end()) throw std::out_of_range("text table has no key " + std::string(key));
  return found->second;
}

QString TextTable::text(std::string_view key, const QString& fallback) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? fallback : found->second;
}

namespace {

const QRegularExpression& placeholder_pattern() {
  static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
  return pattern;
}

}  // namespace

// One pass over the template, so a filled-in value that itself holds braces is never filled again.
QString fill_placeholders(const QString& text, const std::vector<std::pair<QString, QString>>& values) {
  QString result;
  // End of the last replaced placeholder. With only b = 5 given, "{a} of {b}" skips {a} and leaves
  // this at 0; at {b} it appends "{a} of " and "5", so unknown placeholders stay as written.
  qsizetype copied = 0;
  for (auto it = placeholder_pattern().globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    for (const auto& [name, value] : values) {
      if (name != match.captured(1)) continue;
      result += QStringView(text).mid(copied, match.capturedStart() - copied);
      result += value;
      copied = match.capturedEnd();
      // With duplicate names in the list, the first one wins.
      break;
    }
  }
  result += QStringView(text).mid(copied);
  return result;
}

std::vector<QString> placeholder_names(const QString& text) {
  // Names come in order of appearance, and a repeated placeholder is listed each time.
  std::vector<QString> names;
  for (auto it = placeholder_pattern().globalMatch(text); it.hasNext();) names.push_back(it.next().captured(1));
  return names;
}

}  // namespace brilvane
