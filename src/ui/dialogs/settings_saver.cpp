#include "ui/dialogs/settings_saver.h"

#include <QMessageBox>
#include <QMetaObject>
#include <exception>
#include <utility>

#include "app/settings/settings_manager.h"
#include "ui/dialogs/window_modal.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {
namespace {

// What one write came to: the document the file now holds, or the error.
struct Written {
  std::optional<Json> file;
  std::optional<QString> error;
};

Written write_document(SettingsManager& store, const Json& document) {
  try {
    return {store.save(document), std::nullopt};
  } catch (const std::exception& failure) {
    return {std::nullopt, QString::fromUtf8(failure.what())};
  } catch (...) {
    return {std::nullopt, QStringLiteral("unknown error")};
  }
}

}  // namespace

SettingsSaver::SettingsSaver(LogLine log_line, ShowFailure show_failure, TakenIn taken_in)
    : log_line_(std::move(log_line)),
      show_failure_(std::move(show_failure)),
      taken_in_(std::move(taken_in)),
      writer_([this] { write_in_order(); }) {}

SettingsSaver::~SettingsSaver() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void SettingsSaver::save(SettingsManager& store, const Json& document) {
  run_guarded("settings save", [&] {
    Write write{&store, document};
    {
      std::lock_guard lock(mutex_);
      // While A is being written, handing over B and then C leaves only C here; B is never written
      // and gets no outcome.
      waiting_ = std::move(write);
    }
    changed_.notify_all();
  });
}

void SettingsSaver::look_at_file(SettingsManager& store) {
  {
    std::lock_guard lock(mutex_);
    look_ = &store;
  }
  changed_.notify_all();
}

void SettingsSaver::flush() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !look_ && !writing_; });
  }
  report_outcomes();
}

void SettingsSaver::write_in_order() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || look_ || ending_; });
    if (!waiting_ && !look_) return;  // ending, and everything handed over is written
    const std::optional<Write> write = std::exchange(waiting_, std::nullopt);
    SettingsManager* const look = std::exchange(look_, nullptr);
    writing_ = true;
    lock.unlock();
    // A save reads the file itself: a look asked for before it is made by it.
    Written written;
    if (write) {
      written = write_document(*write->store, write->document);
    } else {
      written.file = look->reread();
    }
    if (written.file && taken_in_) {
      try {
        taken_in_(*written.file);
      } catch (...) {
        // What the file holds reaches the program at the next save or look.
      }
    }
    lock.lock();
    writing_ = false;
    if (write) {
      outcomes_.push_back(std::move(written.error));
      // While the saver ends the window is going too: nothing is left to tell.
      if (!ending_) QMetaObject::invokeMethod(&reports_, [this] { report_outcomes(); }, Qt::QueuedConnection);
    }
    changed_.notify_all();
  }
}

void SettingsSaver::report_outcomes() {
  std::vector<std::optional<QString>> finished;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole list lets the callbacks run without the lock, so one that calls save()
    // cannot deadlock. A queued call that arrives after flush() finds the list empty and reports
    // nothing.
    finished.swap(outcomes_);
  }
  for (const std::optional<QString>& error : finished) {
    if (!error) {
      failure_shown_ = false;
      continue;
    }
    // A report that fails must not turn a failed save into a failed handler.
    run_guarded("settings save failure", [&] {
      if (log_line_)
        log_line_(QStringLiteral("[settings] save failed: ") + *error +
                  QStringLiteral(" (tried again with the next save)"));
      if (!failure_shown_ && show_failure_) {
        // Set before the call, so a callback that throws still counts as shown.
        failure_shown_ = true;
        show_failure_(QStringLiteral("Settings save failed: ") + *error);
      }
    });
  }
}

void show_warning_without_waiting(QWidget* parent, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, box_parent(parent));
  box->setAttribute(Qt::WA_DeleteOnClose);
  make_window_modal(*box);
  box->open();
}

}  // namespace brilvane
