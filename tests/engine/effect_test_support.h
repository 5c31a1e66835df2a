/*
 * Lets effect tests compare results without caring which element type an effect produced. A frame
 * is a variant over several row types; rows_of and row_count visit it, and finished turns it into
 * LED bytes.
 */
#pragma once
// Helpers for reading effect results in tests.
#include <array>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/effect_frame.h"

namespace brilvane::effects::testing {

// Every row widened to double, whatever the element type.
inline std::vector<std::array<double, 3>> rows_of(const EffectFrame& frame) {
  std::vector<std::array<double, 3>> out;
  std::visit(
      [&](const auto& rows) {
        for (const auto& row : rows) {
          // The loop variable is a const reference, so its type is stripped before the comparison.
          // Rgb has named channels, while the other row types are indexed.
          if constexpr (std::is_same_v<std::decay_t<decltype(row)>, Rgb>) {
            out.push_back({double(row.r), double(row.g), double(row.b)});
          } else {
            out.push_back({double(row[0]), double(row[1]), double(row[2])});
          }
        }
      },
      frame);
  return out;
}

inline size_t row_count(const EffectFrame& frame) {
  return std::visit([](const auto& rows) { return rows.size(); }, frame);
}

inline void expect_row_near(const std::array<double, 3>& actual, const std::array<double, 3>& expected,
                            double tolerance) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "channel " << k;
}

// Brightness 1.0 changes no value, which leaves just the clamp and the truncation.
inline LedFrame finished(const EffectFrame& frame) { return finish_frame(frame, 1.0); }

}  // namespace brilvane::effects::testing
