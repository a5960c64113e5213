#!/usr/bin/env bash
# Installs Mirelda's build and test dependencies (Debian 12), configures and builds.
# Usage: tools/setup.sh [preset]   (default preset: "default"; runs apt-get as root or via sudo)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git gettext
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libxml2-dev libplist-dev uuid-dev libboost-dev libical-dev
  libcairo2-dev libpango1.0-dev libsdl2-dev libx11-dev libwayland-dev
  libatk1.0-dev libatk-bridge2.0-dev at-spi2-core dbus python3-pyatspi libglib2.0-dev
  # Orca, speaking to speech-dispatcher (its dummy output in the screen reader's test).
  orca speech-dispatcher
  # CalDAV sync: HTTP through libcurl, passwords in the Secret Service through libsecret; the tests
  # run a Radicale server, python3-caldav as another device and gnome-keyring as the secret store.
  libcurl4-openssl-dev libsecret-1-dev gnome-keyring radicale python3-caldav
  # DejaVu for the Latin, Greek, Cyrillic, Hebrew and Arabic scripts; WenQuanYi Micro Hei for
  # Chinese and Korean, IPA Gothic for Japanese in its own glyph forms (fontconfig picks by language);
  # Noto Color Emoji for emoji, in colour.
  fonts-dejavu-core fonts-wqy-microhei fonts-ipafont-gothic fonts-noto-color-emoji
  xvfb xauth xdotool xclip imagemagick x11-utils weston
  python3 clang-14 libclang-rt-14-dev
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
