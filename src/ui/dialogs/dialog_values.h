#pragma once
// Small helpers the settings dialogs share for reading their records and filling their controls.
// GUI thread only (the combo helper); the record helper is pure.
#include <QVariant>

#include "utils/json_convert.h"

class QComboBox;

namespace brilvane {

// The record's value under `key`, or `fallback` when the record is not a map or lacks the key.
Json record_value(const Json& record, const char* key, Json fallback);

// Selects the item whose data equals `data` (exactly, case-sensitively); the first item when none
// does.
void select_data(QComboBox& combo, const QVariant& data);

}  // namespace brilvane
