#!/usr/bin/env bash
# Installs what building, running and testing ZELTA need on Debian 12. Idempotent: packages that
# are already there are not asked for again, and apt-get update runs only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format-14 clang-tidy-14 pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev python3-jsonschema
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcairo2-dev libpango1.0-dev
  poppler-utils zbar-tools chromium
  xvfb xauth imagemagick fonts-dejavu-core fonts-urw-base35
  # DejaVu Sans Condensed: the window's Tahoma where the system has none (Tahoma's widths).
  fonts-dejavu-extra
)
# Extra packages other scripts may ask for (the Windows cross-build, say).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (wine32:i386, for the 32-bit Windows programs) needs that
# architecture in dpkg's list: added once, as Debian's multiarch asks, and kept.
for p in "${missing[@]}"; do
  arch=${p##*:}
  [[ $p == *:* && $arch != "$(dpkg --print-architecture)" ]] || continue
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "Adding the architecture $arch to dpkg (for $p)"
    "${sudo[@]}" dpkg --add-architecture "$arch"
  fi
done
# Stages running side by side may install at the same time: wait for the other's lock.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
