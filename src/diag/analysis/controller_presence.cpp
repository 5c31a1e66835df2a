/*
 * Reads the transport status in two steps, so that a missing controller is told apart from an
 * unknown one.
 */
#include "diag/analysis/controller_presence.h"

#include "diag/report_values.h"

namespace brilvane {

bool diag_hid_connected(const Json& transport_status) {
  return is_set(member(transport_status, "hid_connected")) ||
         is_set(member(transport_status, "hid_primary_connected")) ||
         is_set(member(transport_status, "hid_secondary_connected"));
}

bool diag_controller_known_missing(const Json& transport_status) {
  // The hid_connected key serves as proof that the status was read.
  return transport_status.is_object() && transport_status.contains("hid_connected") &&
         !diag_hid_connected(transport_status);
}

}  // namespace brilvane
