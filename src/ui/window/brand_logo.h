#pragma once
// The product logo at the top of the window's left panel: which picture file it comes from, the
// box it is scaled into, and the label filled with it (or with the application's name when there
// is no readable picture). GUI thread for `show_brand_logo`; the others are pure.
#include <QSize>
#include <filesystem>
#include <optional>

class QLabel;

namespace brilvane {

// The first of `base`/assets/brilvane_logo.png, `base`/软件logo.png and `base`/logo.png that exists;
// none when none does. Only the first existing one counts, readable or not.
std::optional<std::filesystem::path> brand_logo_path(const std::filesystem::path& base);

// The box the picture is scaled into: the label's height (92 while it has none yet), at least 68
// high; the left panel's width less 56, at least 180 wide (304 without a panel).
QSize brand_logo_box(int label_height, std::optional<int> panel_width);

// Shows the picture at `path` scaled into `box` with its own aspect ratio, or APP_NAME as text
// when there is no path or no readable picture there.
void show_brand_logo(QLabel& label, const std::optional<std::filesystem::path>& path, QSize box);

}  // namespace brilvane
