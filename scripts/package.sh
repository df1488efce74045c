#!/usr/bin/env bash
# Makes ZELTA's packages into build/packages/: the Debian package (release build, CPack), a zip per
# Windows width (zelta-cli.exe, zelta.exe once it is built, the scenarios, README and LICENSE) and
# one Windows installer for both widths (NSIS), from the Windows release builds of
# scripts/windows.sh (built here when they are not). Repeated runs build only what changed.
#
#   bash scripts/package.sh          # every package
#   bash scripts/package.sh deb      # the Debian package alone (the others in build/packages stay)
#   bash scripts/package.sh windows  # the zips and the installer alone (the Debian package stays)
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-}
[[ -z $only || $only == deb || $only == windows ]] ||
  { echo "usage: bash scripts/package.sh [deb | windows]" >&2; exit 64; }

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

bash scripts/deps.sh dpkg-dev file librsvg2-bin nsis zip \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix ||
  fail "could not install the packaging tools"

# Release builds share nothing with the test builds; a compiler cache, where there is one, spares
# the second run.
if command -v ccache >/dev/null && [[ -z ${CMAKE_CXX_COMPILER_LAUNCHER:-} ]]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi

out=build/packages
mkdir -p "$out"

if [[ $only != windows ]]; then
  echo "Debian package"
  rm -f "$out"/zelta_*.deb
  log=build/package-build.log
  mkdir -p build
  cmake --preset package >"$log" 2>&1 || { cat "$log" >&2; fail "configuring the package build failed"; }
  if ! cmake --build --preset package >>"$log" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    fail "the package build failed (log: $log)"
  fi
  rm -rf build/package/cpack
  (cd build/package && cpack -G DEB -B "$PWD/cpack" >cpack.log 2>&1) ||
    { cat build/package/cpack.log >&2; fail "cpack failed"; }
  cp build/package/cpack/zelta_*.deb "$out"/
  ls -l "$out"/zelta_*.deb
fi
[[ $only == deb ]] && exit 0

rm -f "$out"/zelta-*-win*.zip "$out"/zelta-*-setup.exe
bash scripts/windows.sh --build
version=""
for width in 64 32; do
  echo "Windows $width-bit zip"
  tree=build/win$width
  version=$(sed -n 's/^!define ZELTA_VERSION "\(.*\)"$/\1/p' "$tree/zelta-version.nsh")
  [[ -n $version ]] || fail "no version in $tree/zelta-version.nsh"
  stage=$tree/stage/zelta-$version-win$width
  rm -rf "$tree/stage"
  cmake --install "$tree" --prefix "$stage" --strip >/dev/null || fail "installing $tree failed"
  # Windows editors expect CR LF.
  sed -i 's/\r\?$/\r/' "$stage/README.txt" "$stage/LICENSE.txt"
  (cd "$tree/stage" && zip -qr -X "../../../$out/zelta-$version-win$width.zip" "zelta-$version-win$width")
done

echo "Windows installer"
makensis -V2 -NOCD \
  "-DSTAGE64=build/win64/stage/zelta-$version-win64" \
  "-DSTAGE32=build/win32/stage/zelta-$version-win32" \
  "-DVERSION_FILE=build/win64/zelta-version.nsh" \
  "-DOUTFILE=$out/zelta-$version-setup.exe" \
  packaging/windows/zelta.nsi || fail "makensis failed"

echo "Packages in $out:"
ls -l "$out"
