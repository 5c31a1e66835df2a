#pragma once
// Turns an identify reply record (either form, see transport/identify_reply.h) into the Device the
// identify step lists and routes. Shared by every identify handshake so they build devices alike.
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/device.h"

namespace brilvane {

// Fields come from the reply's keys `device_name`, `uuid`, `zones`, `firmware_version`, `protocol`
// and `metadata`; a default applies only when a key is absent:
//   name      <- `product_string` of the interface
//   uuid      <- vendor and product id as lower-case hex of at least four digits, "1a86-2107"
//   zones     <- none; per row: `name` "zone", `led_count` 0, `layout_type` "linear"
//   firmware  <- "unknown";  protocol <- "legacy";  metadata <- empty object
// Present text fields that are not JSON strings are taken in their JSON text form. `led_count` is
// read as an integer (a number cut toward zero, a boolean, or a decimal text); it is the device's
// word, so a count that is no integer or negative counts as unset (0) and one beyond INT_MAX is cut
// to INT_MAX (the output side cuts frames to what a packet carries).
// Throws std::invalid_argument for a record of the wrong shape: a reply that is not an object,
// `zones` not a list of objects or `metadata` not an object.
Device device_from_identify_reply(const nlohmann::ordered_json& reply, std::string_view product_string,
                                  int vendor_id, int product_id);

}  // namespace brilvane
