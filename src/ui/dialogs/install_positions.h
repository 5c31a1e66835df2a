#pragma once
// The ten install positions of the monitor strip: where the strip begins and which way it runs
// round the screen, seen from the front. Values 0-7 are for strips on four edges, 8 and 9 for
// strips on three edges (left, top and right). The value is what the controller stores as its
// install position. The labels are fixed texts of the table, the same in every language; they name
// the sides in running order (四边 four sides, 三边 three sides; 右 right, 上 top, 左 left, 下 bottom).
// Plain values: any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brilvane {

struct InstallPositionItem {
  const char* label;  // UTF-8
  int value;
  int edge_count;
};

inline constexpr std::array<InstallPositionItem, 10> POSITION_ITEMS = {{
    {"四边 0 - 右上左下", 0, 4},
    {"四边 1 - 下右上左", 1, 4},
    {"四边 2 - 左下右上", 2, 4},
    {"四边 3 - 上左下右", 3, 4},
    {"四边 4 - 右下左上", 4, 4},
    {"四边 5 - 上右下左", 5, 4},
    {"四边 6 - 左上右下", 6, 4},
    {"四边 7 - 下左上右", 7, 4},
    {"三边 8 - 左上右", 8, 3},
    {"三边 9 - 右上左", 9, 3},
}};

// An edge count folded onto the two the strip supports: 4 when `edge` is 4 or more, else 3.
inline int normalized_edge_count(int64_t edge) { return edge >= 4 ? 4 : 3; }

// The position values of the rows whose edge count is exactly `edge_count`, in table order.
std::vector<int> positions_for_edge(int edge_count);

// `value` when it is offered for `edge_count`, else the first position offered for it (0 for four
// edges, 8 for three); none when the edge count offers no position at all.
std::optional<int> resolve_install_position(int edge_count, int64_t value);

}  // namespace brilvane
