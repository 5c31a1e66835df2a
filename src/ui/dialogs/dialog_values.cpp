/*
 * Looks up JSON record values and combo box items, each with a default when nothing matches.
 */
#include "ui/dialogs/dialog_values.h"

#include <QComboBox>

namespace brilvane {

Json record_value(const Json& record, const char* key, Json fallback) {
  if (!record.is_object()) return fallback;
  const auto found = record.find(key);
  // A key that holds null gives null, not the fallback.
  return found == record.end() ? fallback : *found;
}

void select_data(QComboBox& combo, const QVariant& data) {
  const int index = combo.findData(data);
  combo.setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace brilvane
