#pragma once
// TextTable: one language's user-interface texts by key. Texts may hold named placeholders in
// braces ("{count}") that the reader fills with `fill_placeholders`, and "\n" line breaks that the
// reader shows as several lines. Tables are built once when the texts are loaded and only read
// afterwards, so any thread may read them.
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brilvane {

class TextTable {
 public:
  TextTable() = default;
  explicit TextTable(std::map<std::string, QString, std::less<>> entries) : entries_(std::move(entries)) {}

  bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
  // The text of a key the table always holds; a missing key is a fault of the caller or the data
  // and throws std::out_of_range naming the key.
  QString text(std::string_view key) const;
  // The text of `key`, or `fallback` when the table lacks it.
  QString text(std::string_view key, const QString& fallback) const;

  void set(std::string key, QString text) { entries_[std::move(key)] = std::move(text); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::map<std::string, QString, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, QString, std::less<>> entries_;
};

// UTF-8 text as a QString.
inline QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Replaces each "{name}" of `text` by the value given for that name, in one pass; placeholders
// without a value and other braces stay as they are.
QString fill_placeholders(const QString& text, const std::vector<std::pair<QString, QString>>& values);

// The placeholder names of a text ("{count}" gives "count"), in order of appearance, repeats kept.
std::vector<QString> placeholder_names(const QString& text);

}  // namespace brilvane
