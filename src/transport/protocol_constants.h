#pragma once
// Constants of the ambient-light controller's 64-byte report protocol: sizes, command codes,
// controller modes, music sources and product types. Shared by the builders, the parsers, the
// command channel and the test simulator.
#include <cstddef>
#include <cstdint>

namespace brilvane {

inline constexpr size_t HID_REPORT_SIZE = 64;  // one report, without the report id
inline constexpr uint8_t AMBIENT_PACKET_HEADER[2] = {0x55, 0xAA};
// Header 2, command 1, length 2 and check byte 1 leave 58 payload bytes.
inline constexpr size_t AMBIENT_MAX_PAYLOAD = HID_REPORT_SIZE - 6;
inline constexpr size_t AMBIENT_PAYLOAD_OFFSET = 5;

inline constexpr uint8_t AMBIENT_CFG_STATUS_OK = 0;

inline constexpr int AMBIENT_MODE_SCREEN = 0;
inline constexpr int AMBIENT_MODE_MUSIC = 1;
inline constexpr int AMBIENT_MODE_PALETTE = 2;
inline constexpr int AMBIENT_MODE_SCENE = 3;

inline constexpr int AMBIENT_AUDIO_SOURCE_CONTROLLER = 0;
inline constexpr int AMBIENT_AUDIO_SOURCE_PC = 1;

inline constexpr int AMBIENT_PRODUCT_STRIP = 0;
inline constexpr int AMBIENT_PRODUCT_LIGHT_BAR = 1;

inline constexpr size_t AMBIENT_SEGMENT_PIXELS = 19;
inline constexpr size_t AMBIENT_TOTAL_PIXELS = 38;
inline constexpr size_t AMBIENT_SEGMENT_RGB_BYTES = AMBIENT_SEGMENT_PIXELS * 3;

// The unframed protocol of generic HID LED devices.
inline constexpr uint8_t LEGACY_CMD_IDENTIFY = 1;  // defined by the device family, never sent
inline constexpr uint8_t LEGACY_CMD_FRAME = 2;

// Command codes (byte 2 of a report).
inline constexpr uint8_t AMBIENT_CMD_HEARTBEAT = 0x00;
inline constexpr uint8_t AMBIENT_CMD_SET_MODE = 0x01;
inline constexpr uint8_t AMBIENT_CMD_DATA_FIRST = 0x02;
inline constexpr uint8_t AMBIENT_CMD_DATA_SECOND = 0x03;
inline constexpr uint8_t AMBIENT_CMD_POWER = 0x04;
inline constexpr uint8_t AMBIENT_CMD_BUTTON_REPORT = 0x06;  // controller to host, unsolicited
inline constexpr uint8_t AMBIENT_CMD_SWITCH_PC_CHANNEL = 0x07;
// Configuration transactions: the reply carries the same command, payload [status, value].
inline constexpr uint8_t AMBIENT_CMD_CFG_ENABLE = 0x80;
inline constexpr uint8_t AMBIENT_CMD_CFG_H_COUNT = 0x83;
inline constexpr uint8_t AMBIENT_CMD_CFG_V_COUNT = 0x84;
inline constexpr uint8_t AMBIENT_CMD_CFG_EDGE_COUNT = 0x85;
inline constexpr uint8_t AMBIENT_CMD_CFG_INSTALL_POSITION = 0x8D;
inline constexpr uint8_t AMBIENT_CMD_CFG_HAS_MIC = 0x8F;  // a read: empty request

}  // namespace brilvane
