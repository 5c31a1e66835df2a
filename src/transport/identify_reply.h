#pragma once
// Parsing of a controller's reply to the identify request into an IdentifyResponse record
// (a JSON object with string keys). Two forms are understood:
//  - an ambient controller answers with a report of command 0x00 whose payload (the heartbeat
//    payload) carries firmware version, product type and installation layout; the record then has
//    protocol "ambient_hid_v1" and exactly 15 keys in a fixed order;
//  - anything else is read as a legacy reply: a JSON object as UTF-8 text ended by a NUL byte,
//    whose protocol defaults to "legacy".
// Plain functions without state: any thread may call them.
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace brilvane {

// Parses the reply as read from the interface. Throws std::invalid_argument for a reply it cannot
// use: "empty identify response", "identify payload empty", "unexpected identify response cmd: 0xNN",
// text that is not UTF-8, JSON syntax errors and JSON that is not an object.
nlohmann::ordered_json parse_identify_response(std::span<const uint8_t> data);

// The ambient-form record for a heartbeat payload of 0 to 58 bytes. Never fails: missing bytes take
// their defaults and out-of-range layout values are mended.
nlohmann::ordered_json _ambient_identify_from_payload(std::span<const uint8_t> payload);

}  // namespace brilvane
