#include "ui/window/status_summary.h"

#include <QList>
#include <cstdio>

namespace brilvane {
namespace {

std::string text_member(const Json& record, const char* key, const char* fallback) {
  const Json* value = record.is_object() ? find_member(record, key) : nullptr;
  return value ? text_of(*value) : std::string(fallback);
}

bool flag_member(const Json& record, const char* key) {
  const Json* value = record.is_object() ? find_member(record, key) : nullptr;
  return value && truth_value(*value);
}

long long count_member(const Json& record, const char* key) {
  const Json* value = record.is_object() ? find_member(record, key) : nullptr;
  return value ? to_int(*value).value_or(0) : 0;
}

}  // namespace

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
  input.capture_source = text_member(capture_status, "source", "auto");
  input.capture_backend = text_member(capture_status, "backend", "none");
  input.hid_on = flag_member(transport_status, "hid_connected");
  input.identified = count_member(transport_status, "identified");
  input.filtered = count_member(transport_status, "filtered");
  input.failed = count_member(transport_status, "failed");
  if (openrgb_in_build) input.openrgb_on = flag_member(transport_status, "openrgb_connected");
  return input;
}

QString status_summary_text(const StatusSummaryInput& input, const TextTable& t) {
  const QString gap = "   ";
  // The C library rounds an exact tie to even (7.25 gives " 7.2"), as the summary expects; Qt's own
  // formatting would round it up. The buffer holds the longest finite double in this format.
  char rate[400];
  std::snprintf(rate, sizeof rate, "%4.1f", input.fps);
  QString summary = "FPS " + QString::fromLatin1(rate) + gap;
  summary += t.text("summary_status") + ": " + t.text(input.running ? "running" : "stopped") + gap;
  summary += t.text("summary_mode") + ": " + input.mode_caption + gap;
  summary += t.text("summary_capture") + ": " + QString::fromStdString(input.capture_source) + "->" +
             QString::fromStdString(input.capture_backend) + gap;
  summary += t.text("summary_hid") + ": " + t.text(input.hid_on ? "on" : "off") + "[" +
             QString::number(input.identified) + "/" + QString::number(input.filtered) + ",f" +
             QString::number(input.failed) + "]" + gap;
  if (input.openrgb_on)
    summary += gap + t.text("summary_openrgb") + ": " + t.text(*input.openrgb_on ? "on" : "off");
  return summary;
}

}  // namespace brilvane
