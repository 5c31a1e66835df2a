#pragma once
// Diagnostic trace lines of the output path and their one receiver.
//
// A line is "[trace:<tag>]", then " t=<ms since t0, three decimals>ms", then " key=value" per field
// in the producer's order; nothing is quoted. The diagnostics parse this form, so it is fixed.
// "capture" lines pass at most every 0.5 s and "ambient" lines every 0.25 s unless verbose or the
// producer asks for the line to pass (TracePass::always: it neither waits for the limit nor moves
// it); other tags always pass. trace() may be called from any thread; the receiver runs on the caller's
// thread, outside the writer's lock, and whatever it throws is swallowed.
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/clock.h"
#include "app/controller/snapshot_cell.h"
#include "utils/number_text.h"

namespace brilvane {

using TraceFields = std::vector<std::pair<std::string, std::string>>;
using TraceReceiver = CallbackSlot<void(const std::string&)>;

// Whether a line of a rate-limited tag may be held back by the limit.
enum class TracePass { limited, always };

std::string format_trace_line(std::string_view tag, double t_ms, const TraceFields& fields);

class TraceWriter {
 public:
  // `receiver` is read once per line; it must outlive the writer.
  TraceWriter(std::shared_ptr<const Clock> clock, const TraceReceiver& receiver, bool disabled, bool verbose);

  // True when a line could be made at all (cheap: producers test it before building fields).
  bool active() const { return !disabled_ && static_cast<bool>(receiver_); }
  void trace(std::string_view tag, const TraceFields& fields, TracePass pass = TracePass::limited) noexcept;

  double t0() const { return t0_; }
  // When the last line of a rate-limited tag was let through (tests, diagnostics).
  std::optional<double> last_emit(const std::string& tag) const;

 private:
  static double min_interval(std::string_view tag);

  std::shared_ptr<const Clock> clock_;
  const TraceReceiver& receiver_;
  const bool disabled_;
  const bool verbose_;
  const double t0_;
  mutable std::mutex emit_mutex_;
  std::map<std::string, double, std::less<>> last_emit_ts_;
};

}  // namespace brilvane
