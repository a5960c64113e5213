#!/usr/bin/env bash
# Takes a screenshot of the app's real window under a private Xvfb, at 2x, for the README:
#   tools/window_screenshot.sh [program] [out.png] [key ...]
# (defaults: build/mirelda, docs/screenshots/mirelda-window.png). The keys (xdotool's names:
# Return, ctrl+2, Down ...) are pressed in the window first, to reach the screen to take. The
# app runs on its sample events in a scratch data folder, so your own saved events are neither
# shown nor touched.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/mirelda}
out=${2:-docs/screenshots/mirelda-window.png}
shift $(( $# < 2 ? $# : 2 ))
scale=${GDK_SCALE:-2}

scratch=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

TZ=${TZ:-UTC} XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" XDG_CONFIG_HOME="$scratch/config" GDK_SCALE="$scale" "$program" >"$scratch/log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --class "^$(basename "$program")$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window; the app said:" >&2; cat "$scratch/log" >&2; exit 1; }
sleep 1  # the first frame, and any launch animation
for key in "$@"; do
  xdotool key "$key"
  sleep 0.8  # the slide or the reload it starts
done
eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$out")"
# ImageMagick's own import (a stand-in convert may shadow ImageMagick elsewhere on PATH).
/usr/bin/import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "$out: ${WIDTH}x${HEIGHT}"
