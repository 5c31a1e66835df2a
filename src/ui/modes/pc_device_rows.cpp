/*
 * Recognises OpenRGB devices and builds or takes apart the texts that name devices in the lists.
 */
#include "ui/modes/pc_device_rows.h"

#include "transport/openrgb_device_mapping.h"
#include "utils/json_convert.h"

namespace brilvane {

bool is_openrgb_device(const Device& device) {
  return device.uuid.starts_with(OPENRGB_UUID_PREFIX) || lower(device.firmware_version) == OPENRGB_FIRMWARE_VERSION;
}

QString pc_row_text(const QString& base, int leds) {
  return leds > 0 ? base + PC_ROW_LED_SEPARATOR + QString::number(leds) : base;
}

QString pc_row_base_name(const QString& row_text) {
  // A text without the separator comes back whole, only trimmed; a base name that itself contains
  // the separator is cut there.
  return row_text.section(PC_ROW_LED_SEPARATOR, 0, 0).trimmed();
}

QString virtual_device_name(const TextTable& t, std::string_view kind, int idx) {
  QString name;
  if (kind == "pc") name = t.text("virtual_pc_device", "PC Peripheral");
  else if (kind == "monitor_strip") name = t.text("device_monitor_strip", "Monitor Lightstrip");
  else if (kind == "desk_ambient") name = t.text("device_desk_ambient", "Desk Ambient Light");
  else name = qtext(kind);
  // Padding only widens: 7 becomes "07", while 123 stays as it is.
  return name + "-" + QString::number(idx).rightJustified(2, '0');
}

}  // namespace brilvane
