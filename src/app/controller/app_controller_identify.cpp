// AppController: identifying one HID endpoint — open it, ask who it is, read an ambient
// controller's microphone flag and build its Device. Every attempt leaves its outcome, path and
// raw bytes in the HID discovery record for the status bar and the diagnostics.
#include <cstdio>
#include <exception>
#include <string>

#include "app/command/ambient_command_channel.h"
#include "app/controller/app_controller.h"
#include "transport/device_from_identify.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

constexpr int MICROPHONE_READ_TIMEOUT_MS = 250;

// Bytes as two lower-case hex digits each, joined by `separator`.
std::string hex_text(std::span<const uint8_t> bytes, const char* separator) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(bytes[i]));
    text += digits;
  }
  return text;
}

std::string error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The reply's metadata as a record: empty when absent or empty; anything else is malformed.
Json reply_metadata(const Json& reply) {
  const auto found = reply.find("metadata");
  if (found == reply.end() || found->is_null() || (!found->is_object() && found->empty())) return Json::object();
  if (!found->is_object()) throw std::invalid_argument("identify reply metadata is not an object");
  return *found;
}

}  // namespace

AppController::IdentifiedEndpoint AppController::_identify_hid_endpoint(std::span<const uint8_t> path, int vendor_id,
                                                                         int product_id,
                                                                         const std::string& product_string) {
  auto transport = std::make_shared<HIDTransport>();
  if (!transport->connect(path)) {
    update_hid_diag([](Json& diag) { diag["last_identify_error"] = "connect_failed"; });
    return {};
  }
  try {
    const std::vector<uint8_t> request = build_identify_packet();
    update_hid_diag([&](Json& diag) {
      diag["last_identify_path"] = hex_text(path, "");
      diag["last_identify_tx_hex"] = hex_text(request, " ");
    });
    transport->send(request);
    const std::vector<uint8_t> raw = transport->receive(device_manager->identify_timeout_ms);
    if (raw.empty()) {
      update_hid_diag([](Json& diag) { diag["last_identify_error"] = "heartbeat_timeout"; });
      transport->disconnect();
      return {};
    }
    update_hid_diag([&](Json& diag) { diag["last_identify_rx_hex"] = hex_text(raw, " "); });

    Json reply = parse_identify_response(raw);
    if (!reply.is_object()) throw std::invalid_argument("identify reply is not an object");
    const auto protocol_value = reply.find("protocol");
    const std::string protocol = protocol_value == reply.end() ? PROTOCOL_LEGACY : text_of(*protocol_value);
    update_hid_diag([&](Json& diag) {
      diag["last_identify_protocol"] = protocol;
      diag["last_identify_error"] = "";
    });

    Json metadata = reply_metadata(reply);
    if (lower(trim(protocol)) == PROTOCOL_AMBIENT_HID_V1) {
      try {
        // The read runs on the transport being identified, which no other thread knows yet; a
        // button pressed meanwhile still reaches the button handler.
        const bool has_mic =
            _ambient_command_channel->_read_ambient_scalar_on_transport(*transport, AMBIENT_CMD_CFG_HAS_MIC, MICROPHONE_READ_TIMEOUT_MS) != 0;
        metadata["has_microphone"] = has_mic;
        metadata["has_microphone_known"] = true;
        update_hid_diag([has_mic](Json& diag) { diag["controller_has_microphone"] = has_mic; });
      } catch (...) {
        // A controller that cannot say whether it has a microphone is still routed.
        const std::string reason = error_text(std::current_exception());
        if (!metadata.contains("has_microphone")) metadata["has_microphone"] = true;
        metadata["has_microphone_known"] = truth_value(metadata.value("has_microphone_known", Json(false)));
        update_hid_diag([&](Json& diag) {
          diag["controller_has_microphone"] = nullptr;
          diag["last_mic_status_error"] = reason;
        });
      }
    }
    reply["metadata"] = std::move(metadata);
    auto device = std::make_shared<const Device>(device_from_identify_reply(reply, product_string, vendor_id, product_id));
    return {std::move(device), std::move(transport)};
  } catch (...) {
    const std::string reason = error_text(std::current_exception());
    update_hid_diag([&](Json& diag) { diag["last_identify_error"] = reason; });
    transport->disconnect();  // an error of this close reaches the caller
    return {};
  }
}

}  // namespace brilvane
