#pragma once
// Constants and records exchanged with the platform's audio endpoint layer. The values are those the
// endpoint-capture code was designed around (data flows, roles, states, stream and packet flags, wave
// format tags and sub-formats, the friendly-name property key); the two wave-format records keep
// their byte-packed layout because a mix format arrives as raw bytes and is read field by field.
#include <array>
#include <cstdint>
#include <string>

namespace brilvane::platform {

using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using REFERENCE_TIME = int64_t;  // time span in units of 100 ns

// 16 bytes: Data1 (32-bit), Data2, Data3 (16-bit, little-endian), then 8 bytes Data4.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

inline constexpr int E_RENDER = 0;
inline constexpr int E_CAPTURE = 1;
inline constexpr int E_CONSOLE = 0;
inline constexpr int E_MULTIMEDIA = 1;
inline constexpr int E_COMMUNICATIONS = 2;
inline constexpr int DEVICE_STATE_ACTIVE = 1;
inline constexpr int DEVICE_STATE_ALL = 15;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;
inline constexpr DWORD STGM_READ = 0;
inline constexpr WORD VT_EMPTY = 0;
inline constexpr WORD VT_LPWSTR = 31;
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
inline constexpr DWORD AUDCLNT_SHAREMODE_SHARED = 0;
inline constexpr DWORD AUDCLNT_STREAMFLAGS_LOOPBACK = 0x20000;
inline constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;
inline constexpr REFERENCE_TIME WASAPI_BUFFER_DURATION = 10000000;  // one second

inline constexpr Guid KSDATAFORMAT_SUBTYPE_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid PKEY_DEVICE_FRIENDLY_NAME_FMTID{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
inline constexpr DWORD PKEY_DEVICE_FRIENDLY_NAME_PID = 14;

struct PropertyKey {
  Guid fmtid;
  DWORD pid = 0;
  friend bool operator==(const PropertyKey&, const PropertyKey&) = default;
};
static_assert(sizeof(PropertyKey) == 20);
inline constexpr PropertyKey PKEY_DEVICE_FRIENDLY_NAME{PKEY_DEVICE_FRIENDLY_NAME_FMTID, PKEY_DEVICE_FRIENDLY_NAME_PID};

#pragma pack(push, 1)
// The 18-byte wave format header; `cbSize` counts the format bytes that follow it.
struct WaveFormatEx {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
// The 40-byte extensible form, valid when the tag is WAVE_FORMAT_EXTENSIBLE and cbSize >= 22.
struct WaveFormatExtensible {
  WaveFormatEx Format;
  WORD wValidBitsPerSample = 0;
  DWORD dwChannelMask = 0;
  Guid SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);
static_assert(sizeof(WaveFormatExtensible) == 40);
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE_EXTRA_BYTES = sizeof(WaveFormatExtensible) - sizeof(WaveFormatEx);

// A property value as the endpoint layer hands it out. Only VT_LPWSTR carries text; the text is
// owned by the value (UTF-8 here) and `clear` empties it.
struct PropertyValue {
  WORD vt = VT_EMPTY;
  bool has_text = false;  // false stands for a null string pointer
  std::string text;
  void clear() { *this = PropertyValue{}; }
};

// The failure kind of a sound server that takes connections but does not answer in time. Every
// other library that goes through the same server would wait for it without a limit, so callers
// stop trying sources at this failure.
inline constexpr const char* SOUND_SERVER_TIMEOUT_KIND = "SoundServerTimeout";

// The outcome of one call into the endpoint layer: success, or a failure with the failure's kind
// (the name of its error type) and message. `description()` is "kind: message".
struct CallStatus {
  bool ok = true;
  std::string kind;
  std::string message;

  static CallStatus success() { return {}; }
  static CallStatus failure(std::string failure_kind, std::string text) {
    return {false, std::move(failure_kind), std::move(text)};
  }
  bool failed() const { return !ok; }
  std::string description() const { return kind + ": " + message; }
};

}  // namespace brilvane::platform
