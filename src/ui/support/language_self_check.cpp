/*
 * Examines the language tables first as plain data, then live, by switching the window through
 * each offered choice and reading back sample texts. Both halves add to one list of issues, and an
 * empty list is a pass. The window is reached only through the host's callbacks. The stored
 * setting is read before the first switch and put back before the verdict is worded, so the report
 * follows the language active at the end.
 */
#include "ui/support/language_self_check.h"

#include <QStringList>
#include <algorithm>
#include <exception>

#include "ui/support/support_prompts.h"
#include "ui/text/language.h"
#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

QString code_text(std::string_view code) { return qtext(code); }

// Looks in the label map when `labels` is true and in the order list when it is false. The result
// keeps the order of I18N_REQUIRED_LANGS.
QStringList missing_from(const LanguageData& data, bool labels) {
  QStringList missing;
  for (const std::string_view code : I18N_REQUIRED_LANGS) {
    const bool present = labels ? data.labels.contains(code)
                                : std::find(data.order.begin(), data.order.end(), code) != data.order.end();
    if (!present) missing << code_text(code);
  }
  return missing;
}

// The result is a reference, so the fallback table is static and outlives the call. `data.i18n`
// must not be null.
const TextTable& table_or_empty(const LanguageData& data, std::string_view code) {
  static const TextTable EMPTY;
  const auto it = data.i18n->find(code);
  return it == data.i18n->end() ? EMPTY : it->second;
}

QString verdict_message(const std::vector<QString>& issues, const LanguageData& data, const TextTable& t) {
  if (!issues.empty()) {
    QStringList shown;
    for (size_t i = 0; i < issues.size() && i < I18N_ISSUES_SHOWN; ++i) shown << issues[i];
    QString details = shown.join('\n');
    // With 15 issues the first 12 are listed and the last line says "... and 3 more"; with exactly
    // 12 there is no such line.
    if (issues.size() > I18N_ISSUES_SHOWN)
      details += QString("\n... and %1 more").arg(issues.size() - I18N_ISSUES_SHOWN);
    return fill_placeholders(t.text("i18n_check_fail", "Language check failed:\n{details}"), {{"details", details}});
  }
  QStringList names;
  for (const std::string_view code : I18N_REQUIRED_LANGS) {
    const auto it = data.labels.find(code);
    names << (it == data.labels.end() ? code_text(code) : it->second);
  }
  return fill_placeholders(t.text("i18n_check_pass", "Language check passed.\nLanguages covered: {count}\n{langs}"),
                           {{"count", QString::number(I18N_REQUIRED_LANGS.size())}, {"langs", names.join(", ")}});
}

}  // namespace

LanguageData installed_language_data() {
  // Only the address of the shared text tables is stored, while the order and labels are copied,
  // so a test can change those two without touching the real ones.
  LanguageData data{.i18n = &I18N()};
  for (const std::string_view code : LANG_ORDER) data.order.emplace_back(code);
  for (const auto& [code, label] : LANG_LABEL) data.labels.emplace(std::string(code), qtext(label));
  return data;
}

std::vector<QString> i18n_table_issues(const LanguageData& data) {
  std::vector<QString> issues;
  if (const QStringList missing = missing_from(data, false); !missing.isEmpty())
    issues.push_back("missing LANG_ORDER: " + missing.join(", "));
  if (const QStringList missing = missing_from(data, true); !missing.isEmpty())
    issues.push_back("missing LANG_LABEL: " + missing.join(", "));
  const TextTable& english = table_or_empty(data, "en-US");
  for (const std::string_view code : I18N_REQUIRED_LANGS) {
    if (code == "en-US") continue;
    const TextTable& table = table_or_empty(data, code);
    int translated = 0;
    for (const std::string_view key : I18N_CORE_KEYS) {
      // A text identical to the English one counts as untranslated, even where both languages
      // really use the same word; the threshold below the full seven leaves room for that.
      if (table.text(key, QString()) != english.text(key, QString())) ++translated;
    }
    // Three differing texts are reported as "(3/7)"; four are enough to pass.
    if (translated < I18N_MIN_TRANSLATED)
      issues.push_back(QString("%1: low localization coverage (%2/%3)")
                           .arg(code_text(code))
                           .arg(translated)
                           .arg(I18N_CORE_KEYS.size()));
  }
  return issues;
}

I18nVerdict _collect_i18n_self_check(const LanguageCheckHost& host, const LanguageData& data) {
  std::vector<QString> issues = i18n_table_issues(data);
  // Read before the loop, because apply_language overwrites the setting.
  const std::string original = host.language();
  for (const std::string& choice : data.order) {
    const QString code = QString::fromStdString(choice);
    try {
      host.apply_language(choice);
    } catch (const std::exception& e) {
      issues.push_back(code + ": apply_i18n failed (" + QString::fromUtf8(e.what()) + ")");
      // The samples are skipped after a failed switch: they could still show the previous language
      // and be blamed on this one.
      continue;
    } catch (...) {
      issues.push_back(code + ": apply_i18n failed (unknown error)");
      continue;
    }
    const I18nSamples samples = host.samples();
    QStringList empty;
    for (size_t i = 0; i < samples.size(); ++i) {
      // A text of blanks alone counts as empty. The index is valid for both arrays because
      // I18nSamples takes its size from I18N_SAMPLE_NAMES.
      if (samples[i].trimmed().isEmpty()) empty << qtext(I18N_SAMPLE_NAMES[i]);
    }
    if (!empty.isEmpty()) issues.push_back(code + ": empty text -> " + empty.join(", "));
  }
  try {
    host.apply_language(original);
  } catch (...) {
    // The verdict is shown all the same, in whatever language is active now.
  }
  const bool ok = issues.empty();
  return {ok, verdict_message(issues, data, host.active_text())};
}

void _run_i18n_self_check(const LanguageCheckHost& host, const std::function<void(const QString&)>& log,
                          SupportPrompts& prompts, QWidget* parent) {
  const I18nVerdict verdict = _collect_i18n_self_check(host);
  const QString title = host.active_text().text("settings", "Settings");
  // Logged before the box opens, so the result is in the log while the user is still reading the
  // report.
  log(verdict.ok ? "I18N check: PASS" : "I18N check: FAIL");
  prompts.selectable_report(parent, title, verdict.message, verdict.ok);
}

}  // namespace brilvane
