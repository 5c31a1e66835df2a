#!/usr/bin/env bash
# Renders every page of the main window (screen, music, palette, scene), the feedback form, the debug
# console, the settings dialogs and the light-strip installation dialog in each of the three
# screen-size tiers and each of the eleven languages, into PNG files:
#   <build-dir>/screenshots/<language>_tier<0|1|2>_<page or dialog>.png
# and, once per language, the start-up boxes and the tray menu:
#   <build-dir>/screenshots/<language>_box_<name>.png (recovery, a backup that failed, the reset's
#   outcome, hot-keys, already running, environment notice, OpenRGB help, both where a host name
#   was not looked up and where it does not exist, where another machine refused, where the port
#   gave no answer and where the server answers at another address of this machine),
#   <language>_tray_menu.png
# No desktop is needed: each tier runs on Qt's offscreen platform with a screen of a size that
# gives that tier (2560x1440, 1920x1080, 1366x768), and the window fits itself to it as it does on
# a desktop. No device is touched: the window runs against a simulated, empty HID bus.
# Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
# The renderer is built with the tests (a build made by scripts/run.sh has them switched off).
if [[ ! -f "$build_dir/build.ninja" ]]; then
  scripts/setup.sh "$build_dir" -DBRILVANE_BUILD_TESTS=ON
else
  cmake -S . -B "$build_dir" -DBRILVANE_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build_dir" --target brilvane_window_screenshots
out="$build_dir/screenshots"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
screens=("0 2560 1440" "1 1920 1080" "2 1366 768")
# The three tiers render side by side, each in a process of its own.
pids=()
for screen in "${screens[@]}"; do
  read -r tier width height <<<"$screen"
  config="$work/screen$tier.json"
  printf '{"screens": [{"name": "screen", "x": 0, "y": 0, "width": %d, "height": %d, "logicalDpi": 96, "dpr": 1}]}\n' \
    "$width" "$height" >"$config"
  mkdir -m 700 "$work/run$tier"
  XDG_RUNTIME_DIR="$work/run$tier" "$build_dir/tests/brilvane_window_screenshots" "$out" "tier$tier" \
    -platform "offscreen:configfile=$config" >/dev/null 2>"$work/tier$tier.log" &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { cat "$work/tier$i.log" >&2; failed=1; }
done
((failed == 0)) || exit 1
echo "[screenshots] $(ls "$out" | wc -l) pictures in $out"
