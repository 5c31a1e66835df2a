#pragma once
// Reading a monitor's EDID base block (VESA E-EDID): the image size, the monitor's own name and
// its manufacturer and product code. Pure functions over the raw bytes; short or odd blocks give
// empty results, never an error.
#include <cstdint>
#include <span>
#include <string>

namespace brilvane {

struct EdidSize {
  int size_mm_w = 0;
  int size_mm_h = 0;
  double diag_inch = 0.0;  // nearest tenth
  friend bool operator==(const EdidSize&, const EdidSize&) = default;
};

// From bytes 21 and 22 (centimetres); zeros when the block is shorter than 23 bytes or either
// size is 0.
EdidSize edid_size(std::span<const uint8_t> edid);

// The monitor name descriptor (tag 0xFC) with trailing blanks and the line feed removed; empty
// when the block has none.
std::string edid_monitor_name(std::span<const uint8_t> edid);

// Three manufacturer letters and the product code as four upper-case hex digits ("ABC12EF");
// empty when the block is shorter than 12 bytes or the letters are invalid.
std::string edid_product_code(std::span<const uint8_t> edid);

// Nearest tenth, halves of the exact binary value to even.
double round_to_tenth(double value);

}  // namespace brilvane
