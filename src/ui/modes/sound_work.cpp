// The window's calls into the sound library (the list of audio outputs, the output analyser's
// source, device and capture settings) on a worker of their own, apart from the device work: a
// sound library that does not answer (its client configuration a FIFO no program writes) holds up
// no power press, mode, scan or device choice. A call without an answer within SOUND_ANSWER_BOUND
// is told once in the status line, until the library answers again; its answer is taken in
// whenever it comes.
#include <QTimer>
#include <stdexcept>

#include "ui/modes/sound_work.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_post_sound_work(const char* what, SerialWorker::Job job, std::function<void()> overdue) {
  const uint64_t number = ++_sound_calls_posted;
  _sound_worker->post(what, [this, number, job = std::move(job)]() -> SerialWorker::ResultStep {
    SerialWorker::ResultStep step;
    std::string failure;
    try {
      step = job();
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    return [this, number, step = std::move(step), failure = std::move(failure)] {
      _sound_calls_answered = number;
      _sound_library_silent = false;
      if (!failure.empty()) throw std::runtime_error(failure);
      if (step) step();
    };
  });
  _post_task(static_cast<int>(SOUND_ANSWER_BOUND.count()), what, [this, number, overdue = std::move(overdue)] {
    if (_sound_calls_answered >= number || _device_work_interrupted->load()) return;
    if (!std::exchange(_sound_library_silent, true))
      _log(_active_text().text("sound_server_not_answering", "The sound server does not answer"));
    if (overdue) overdue();
  });
}

}  // namespace brilvane
