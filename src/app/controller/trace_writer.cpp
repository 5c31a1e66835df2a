/*
 * Formats trace lines and hands them to the receiver, subject to a per-tag rate limit. A line is
 * dropped early when tracing is disabled or no receiver is set; otherwise the limit is checked
 * against last_emit_ts_ under emit_mutex_, and the line is built and delivered after the lock is
 * released.
 */
#include "app/controller/trace_writer.h"

namespace brilvane {

std::string format_trace_line(std::string_view tag, double t_ms, const TraceFields& fields) {
  std::string line = "[trace:";
  line.append(tag).append("] t=").append(format_fixed(t_ms, 3)).append("ms");
  for (const auto& [key, value] : fields) line.append(" ").append(key).append("=").append(value);
  return line;
}

TraceWriter::TraceWriter(std::shared_ptr<const Clock> clock, const TraceReceiver& receiver, bool disabled,
                         bool verbose)
    : clock_(std::move(clock)), receiver_(receiver), disabled_(disabled), verbose_(verbose), t0_(clock_->now()) {}

double TraceWriter::min_interval(std::string_view tag) {
  if (tag == "capture") return 0.5;
  if (tag == "ambient") return 0.25;
  return 0.0;
}

void TraceWriter::trace(std::string_view tag, const TraceFields& fields, TracePass pass) noexcept {
  if (disabled_) return;
  // Holding the shared pointer keeps the function alive if the slot is reassigned during the call.
  const auto receiver = receiver_.get();
  if (!receiver) return;
  try {
    const double now = clock_->now();
    const double interval = verbose_ || pass == TracePass::always ? 0.0 : min_interval(tag);
    // Lines without an interval skip the map, so last_emit knows nothing of them.
    if (interval > 0.0) {
      std::lock_guard lock(emit_mutex_);
      const auto found = last_emit_ts_.find(tag);
      const double last = found == last_emit_ts_.end() ? 0.0 : found->second;
      // A tag that never passed always passes, whatever the clock reads.
      if (found != last_emit_ts_.end() && now - last < interval) return;
      // With a 0.5 s interval, a line at 10.0 holds back one at 10.4 but not one at 10.5, because
      // a held-back line leaves the stored time alone.
      last_emit_ts_[std::string(tag)] = now;
    }
    const double t_ms = (clock_->now() - t0_) * 1000.0;
    (*receiver)(format_trace_line(tag, t_ms, fields));
  } catch (...) {
    // A failing receiver loses its line, nothing more.
  }
}

std::optional<double> TraceWriter::last_emit(const std::string& tag) const {
  std::lock_guard lock(emit_mutex_);
  const auto found = last_emit_ts_.find(tag);
  if (found == last_emit_ts_.end()) return std::nullopt;
  return found->second;
}

}  // namespace brilvane
