/*
 * Passes audio opens and closes through a locked queue to one thread, which calls the analyser
 * with the lock released, so posting never waits for a call. Ending sets a flag under that lock,
 * drops what is queued and wakes the thread to leave its loop. `end` must precede
 * `join_or_retire`, or the join could wait on a thread still sleeping for requests.
 */
#include "app/controller/audio_stream_worker.h"

#include <utility>

#include "engine/audio_analyzer.h"
#include "platform/process_tuning.h"

namespace brilvane {

// `queue_` is declared before `thread_`, so it is already built when the lambda copies it.
AudioStreamWorker::AudioStreamWorker(AudioAnalyzer& analyzer, std::function<bool()> run_current)
    : thread_([queue = queue_, &analyzer, run_current = std::move(run_current)] {
        set_current_thread_name("audio-stream");
        run(*queue, analyzer, run_current);
      }) {}

AudioStreamWorker::~AudioStreamWorker() { end(); }

void AudioStreamWorker::request_start() { post(true); }

void AudioStreamWorker::request_stop() { post(false); }

void AudioStreamWorker::post(bool open) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->ended) return;
    queue_->requests.push_back(open);
    if (open) ++queue_->opens_pending;
  }
  queue_->wake.notify_one();
}

void AudioStreamWorker::end() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->ended = true;
    queue_->requests.clear();
    queue_->opens_pending = 0;
  }
  queue_->wake.notify_one();
}

void AudioStreamWorker::join_or_retire(double patience_s, std::vector<TimedThread>& retired) {
  bool calling = false;
  {
    // `calling` is set in the same locked section that takes a request, so false here means no
    // call can follow.
    std::lock_guard lock(queue_->mutex);
    calling = queue_->calling;
  }
  // Out of a call after `end`, the thread begins none and returns.
  if (!calling) thread_.join();
  else if (!thread_.join_for(patience_s)) thread_.retire_into(retired);
}

void AudioStreamWorker::run(Queue& queue, AudioAnalyzer& analyzer, const std::function<bool()>& run_current) {
  for (;;) {
    bool open = false;
    {
      std::unique_lock lock(queue.mutex);
      queue.wake.wait(lock, [&queue] { return queue.ended || !queue.requests.empty(); });
      if (queue.ended) return;
      open = queue.requests.front();
      queue.requests.pop_front();
      queue.calling = true;
    }
    // Neither call throws: the analyser keeps what went wrong as its last error.
    if (open) {
      const uint64_t stops = analyzer.stop_count();
      if (run_current()) analyzer.start_unless_stopped_since(stops, /*prefer_forced=*/true);
    } else {
      analyzer.stop();
    }
    std::lock_guard lock(queue.mutex);
    queue.calling = false;
    // `end` has already zeroed the count: with one open under way, decrementing again would leave
    // -1.
    if (open && !queue.ended) --queue.opens_pending;
  }
}

}  // namespace brilvane
