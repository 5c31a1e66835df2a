#pragma once
// TraceTap: lends the controller's trace receiver (on_trace) to the diagnostics' line collections.
//
// While at least one collection runs, the receiver is a fan-out that hands every line to each
// running collection and to nothing else (the debug console shows no trace lines meanwhile). The
// first collection saves the receiver that was installed before it; the last one to end puts that
// receiver back. Collections that overlap (a probe abandoned at its time limit still collecting
// while the next one starts) therefore never leave a collector installed, whatever order they end in.
//
// A collection keeps at most its line cap, in arrival order; a line that arrives after it ended
// (from a thread that fetched the fan-out just before) is dropped, so its lines never change once
// handed out. Offering a line takes only the collection's own short lock: it never waits for the
// controller's locks, and it runs on the emitting threads (output loop, HID workers).
//
// Ownership: one tap per controller receiver, which must outlive the tap; a Borrow must not
// outlive its tap. Any thread may borrow and finish.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/controller/trace_writer.h"

namespace brilvane {

class TraceTap {
  struct Collector;

 public:
  explicit TraceTap(TraceReceiver& receiver);
  TraceTap(const TraceTap&) = delete;
  TraceTap& operator=(const TraceTap&) = delete;

  // One running collection. Ending it (finish() or destruction) gives the receiver back when it
  // was the last one.
  class Borrow {
   public:
    Borrow(Borrow&& other) noexcept;
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow();
    // Ends the collection and returns its lines; empty after the first call.
    std::vector<std::string> finish();

   private:
    friend class TraceTap;
    Borrow(TraceTap& tap, std::shared_ptr<Collector> collector);
    TraceTap* tap_;
    std::shared_ptr<Collector> collector_;
  };

  // Starts a collection that keeps at most `max_lines` lines (none for 0 or less).
  Borrow borrow(int64_t max_lines);

 private:
  struct Collector {
    explicit Collector(size_t cap) : cap(cap) {}
    void offer(const std::string& line);
    std::vector<std::string> close();

    std::mutex mutex;
    const size_t cap;
    bool open = true;
    std::vector<std::string> lines;
  };
  using CollectorList = std::vector<std::shared_ptr<Collector>>;

  std::vector<std::string> give_back(const std::shared_ptr<Collector>& collector);

  TraceReceiver& receiver_;
  // Read by the fan-out on the emitting threads; shared so that a fan-out still held by such a
  // thread never reaches a freed list.
  std::shared_ptr<SnapshotCell<const CollectorList>> running_;
  std::mutex mutex_;  // guards saved_ and the changes of running_
  std::shared_ptr<const TraceReceiver::Function> saved_;
};

}  // namespace brilvane
