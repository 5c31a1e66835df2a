#pragma once
// Support prompts that record every box and hand-over instead of showing them: the tests read
// what the user would have seen, and questions are answered from a script.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <vector>

#include "ui/support/support_prompts.h"

namespace brilvane::test {

struct ShownBox {
  QString kind;  // "information", "warning", "critical", "question", "report-ok", "report-fail"
  QString title;
  QString text;
};

class RecordingPrompts : public SupportPrompts {
 public:
  void information(QWidget*, const QString& title, const QString& text) override { boxes.push_back({"information", title, text}); }
  void warning(QWidget*, const QString& title, const QString& text) override { boxes.push_back({"warning", title, text}); }
  void critical(QWidget*, const QString& title, const QString& text) override { boxes.push_back({"critical", title, text}); }
  bool question(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({"question", title, text});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void selectable_report(QWidget*, const QString& title, const QString& text, bool ok) override {
    boxes.push_back({ok ? "report-ok" : "report-fail", title, text});
  }
  bool open_url(const QUrl& url) override {
    opened.push_back(url);
    return open_result;
  }

  QStringList kinds() const {
    QStringList list;
    for (const ShownBox& box : boxes) list << box.kind;
    return list;
  }

  std::vector<ShownBox> boxes;
  std::vector<QUrl> opened;
  std::deque<bool> answers;  // the answers to the next questions; none left: No
  bool open_result = true;
};

}  // namespace brilvane::test
