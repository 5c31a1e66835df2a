#include "ui/window/status_summary.h"

#include <QList>
#include <cstdio>

#include "engine/capture_backend_label.h"

namespace brilvane {

MarqueeFrame marquee_step(const QString& source, int offset) {
  if (source.isEmpty()) return {QString(), offset};
  const QList<uint> cycle = (source + MARQUEE_GAP).toUcs4();
  const auto length = static_cast<int>(cycle.size());
  // Floor modulo: a stored offset is never negative, but a negative one must not index backwards.
  const int next = ((offset % length) + 1 + length) % length;
  QList<uint> shown;
  shown.reserve(MARQUEE_WIDTH);
  for (int i = next; i < 2 * length && shown.size() < MARQUEE_WIDTH; ++i) shown.append(cycle[i % length]);
  return {QString::fromUcs4(reinterpret_cast<const char32_t*>(shown.constData()), shown.size()), next};
}

StatusSummaryInput status_summary_input(const Json& capture_status, const Json& transport_status,
                                        bool openrgb_in_build) {
  StatusSummaryInput input;
  input.capture_source = text_or(capture_status, "source", "auto");
  input.capture_backend = capture_backend_label(text_or(capture_status, "backend", "none"));
  input.hid_on = truth_or(transport_status, "hid_connected", false);
  input.identified = int_or(transport_status, "identified", 0);
  input.filtered = int_or(transport_status, "filtered", 0);
  input.failed = int_or(transport_status, "failed", 0);
  if (openrgb_in_build) {
    input.openrgb_on = truth_or(transport_status, "openrgb_connected", false);
    input.openrgb_waiting = !*input.openrgb_on && truth_or(transport_status, "openrgb_waiting", false);
  }
  return input;
}

QString status_summary_text(const StatusSummaryInput& input, const TextTable& t) {
  const QString gap = "   ";
  // The C library rounds an exact tie to even (7.25 gives " 7.2"), as the summary expects; Qt's own
  // formatting would round it up. The buffer holds the longest finite double in this format.
  char rate[400];
  // A stopped output sends nothing: the last measured rate would claim otherwise.
  std::snprintf(rate, sizeof rate, "%4.1f", input.running ? input.fps : 0.0);
  QString summary = "FPS " + QString::fromLatin1(rate) + gap;
  summary += t.text("summary_status") + ": " + t.text(input.running ? "running" : "stopped") + gap;
  summary += t.text("summary_mode") + ": " + input.mode_caption + gap;
  summary += t.text("summary_capture") + ": " + QString::fromStdString(input.capture_source) + "->" +
             QString::fromStdString(input.capture_backend) + gap;
  summary += t.text("summary_hid") + ": " + t.text(input.hid_on ? "on" : "off") + "[" +
             QString::number(input.identified) + "/" + QString::number(input.filtered) + ",f" +
             QString::number(input.failed) + "]" + gap;
  if (input.openrgb_on)
    summary += gap + t.text("summary_openrgb") + ": " +
               t.text(*input.openrgb_on ? "on" : input.openrgb_waiting ? "openrgb_waiting" : "off");
  return summary;
}

}  // namespace brilvane
