#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, then the installed app: it must find its interface
# files and sample events under the prefix (with no display it runs headless; SIGTERM saves), and
# the desktop entry and the icons must be where a desktop looks for them.
#   tests/install_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
prefix=$scratch/prefix
for f in bin/mirelda share/mirelda/MainWindow.nib.plist share/mirelda/SampleEvents.plist \
         share/mirelda/Info.plist share/applications/mirelda.desktop; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
grep -qx 'Exec=mirelda %F' "$prefix/share/applications/mirelda.desktop" || fail "the desktop entry does not run mirelda"
grep -qx 'Icon=mirelda' "$prefix/share/applications/mirelda.desktop" || fail "the desktop entry names another icon"
grep -q '^MimeType=.*text/calendar;' "$prefix/share/applications/mirelda.desktop" || fail "the desktop entry does not open calendar files"
# Each hicolor size holds a PNG of that size.
python3 - "$prefix/share/icons/hicolor" <<'PY' || fail "icons"
import os, struct, sys
root = sys.argv[1]
sizes = sorted(int(d.split("x")[0]) for d in os.listdir(root))
assert {16, 32, 48, 256} <= set(sizes), f"sizes {sizes}"
for size in sizes:
    with open(os.path.join(root, f"{size}x{size}", "apps", "mirelda.png"), "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{size}: no PNG"
    width, height = struct.unpack(">II", head[16:24])
    assert (width, height) == (size, size), f"{size}: {width}x{height}"
PY

# The installed binary, away from the build tree, with no display: it loads the sample events
# from share/mirelda and saves them on SIGTERM.
mkdir -p "$scratch/data" "$scratch/home"
(cd "$scratch" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" \
  "$prefix/bin/mirelda" >"$scratch/log" 2>&1) &
app_pid=$!
for _ in $(seq 100); do grep -q 'without a window' "$scratch/log" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$app_pid"
wait "$app_pid" || fail "exit status $?; log: $(cat "$scratch/log")"
app_pid=""
saved=$scratch/data/mirelda/SavedEvents.plist
[ -f "$saved" ] || fail "nothing saved; log: $(cat "$scratch/log")"
python3 - "$saved" "$prefix/share/mirelda/SampleEvents.plist" <<'PY' || fail "the saved events are not the samples"
import plistlib, sys
saved = plistlib.load(open(sys.argv[1], "rb"))
samples = plistlib.load(open(sys.argv[2], "rb"))
assert len(saved) == len(samples) > 0, (len(saved), len(samples))
assert sorted(e["title"] for e in saved) == sorted(e["title"] for e in samples)
PY
if grep -qi 'interface file' "$scratch/log"; then fail "an interface file did not load: $(cat "$scratch/log")"; fi
echo "installed app ran from $prefix"
