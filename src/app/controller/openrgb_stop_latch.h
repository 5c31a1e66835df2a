#pragma once
// When a stop cuts the OpenRGB work short. Work (a send, a search, a scan's discovery) notes the
// generation it begins in; from the moment the stop after it cuts, that work is cut for good, also
// in a wait that only begins later (a thread that was blocked on a lock and runs on once the stop
// is over). Work that begins during a stop is cut by that stop as well; work that begins after the
// stop is not. Waits that belong to no work (the transport's own connecting thread, the stop's own
// blackout) are cut only while a stop cuts.
//
// Threads: begin_stop, cut_from and end_stop from the stopping thread, one stop at a time; close
// and every query from any thread. Lock-free.
#include <atomic>
#include <cstdint>
#include <limits>

namespace brilvane {

class OpenRGBStopLatch {
 public:
  // The generation work that begins now belongs to.
  uint64_t generation() const { return generation_.load(); }
  // True once the work that began in `began_in` is cut.
  bool cuts(uint64_t began_in) const;
  // True while a stop cuts (from its cut until its end), and for good once closed.
  bool cutting() const;
  bool closed() const { return closed_.load(); }

  // A stop begins; it cuts nothing before cut_from.
  void begin_stop();
  // The stop cuts from `steady_s` on (steady-clock seconds), or from the earlier moment already set.
  void cut_from(double steady_s);
  // The stop ends: the work it cut stays cut, whether or not its moment had come.
  void end_stop();
  // Every wait ends from now on (the owner goes).
  void close() { closed_ = true; }

  static double steady_now_s();

 private:
  // Odd while a stop runs, even between stops.
  std::atomic<uint64_t> generation_{0};
  // When the running (or last) stop cuts; +infinity: not yet.
  std::atomic<double> cut_at_s_{std::numeric_limits<double>::infinity()};
  std::atomic<bool> closed_{false};
};

}  // namespace brilvane
