#pragma once
// The output's audio opens and closes, off the output loop: the loop asks, a thread of the run's
// own calls the audio analyser, one request after another in the order asked, and the loop reads
// the outcome at a later frame. A sound library that does not answer an open (its client
// configuration a FIFO no program writes) holds this thread, never the loop's frames, a mode
// change or the output's stop.
//
// One object per output run, made by the controller's start, ended by its stop: `end` drops the
// requests not yet begun, and `join_or_retire` waits a little for a call under way; a thread still
// inside the library then goes to the controller's retired threads, which join it once the call
// has returned. An open that was asked for in a run that has ended opens nothing: it takes the
// analyser's count of stops before it looks at the run, so the stop that ended the run is seen
// however late the open gets the analyser.
//
// Threads: request_start, request_stop and opening for the loop's thread; end and join_or_retire
// for the controller's stop. The analyser and `run_current` outlive the thread (the controller
// joins its retired threads before its members go).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/controller/timed_thread.h"

namespace brilvane {

class AudioAnalyzer;

// How long the output's stop waits for an audio call under way, after the analyser's own stop.
inline constexpr double AUDIO_STREAM_JOIN_S = 0.1;

class AudioStreamWorker {
 public:
  // `run_current` tells whether the run this worker serves is still the controller's current one.
  AudioStreamWorker(AudioAnalyzer& analyzer, std::function<bool()> run_current);
  // Ends the thread and joins it, unless join_or_retire has handed it over.
  ~AudioStreamWorker();
  AudioStreamWorker(const AudioStreamWorker&) = delete;
  AudioStreamWorker& operator=(const AudioStreamWorker&) = delete;

  // Queue an open (with the chosen PC output device preferred) or a close; nothing after `end`.
  void request_start();
  void request_stop();
  // True from request_start until that open has returned (or was dropped).
  bool opening() const { return queue_->opens_pending.load() > 0; }

  void end();
  // After `end`: joins the thread, which ends at once unless it is inside a call; one inside a call
  // is given `patience_s` and then moved into `retired`.
  void join_or_retire(double patience_s, std::vector<TimedThread>& retired);

 private:
  // What the thread uses besides the analyser: shared with it, so a thread left running never
  // touches this object, which may be gone.
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<bool> requests;  // true: open, false: close
    bool ended = false;
    bool calling = false;  // inside a call of the analyser
    std::atomic<int> opens_pending{0};
  };
  static void run(Queue& queue, AudioAnalyzer& analyzer, const std::function<bool()>& run_current);
  void post(bool open);

  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  TimedThread thread_;
};

}  // namespace brilvane
