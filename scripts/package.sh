#!/usr/bin/env bash
# Makes ZELTA's packages into build/packages/: the Debian package (release build, CPack), a zip per
# Windows width (zelta-cli.exe, zelta.exe once it is built, the scenarios, README and LICENSE) and
# one Windows installer for both widths (NSIS). Repeated runs build only what changed.
#
#   bash scripts/package.sh       # every package
#   bash scripts/package.sh deb   # the Debian package alone (the others in build/packages stay)
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-}
[[ -z $only || $only == deb ]] || { echo "usage: bash scripts/package.sh [deb]" >&2; exit 64; }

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
if [[ -z $only ]]; then
  rm -rf "$out"
else
  rm -f "$out"/zelta_*.deb
fi
mkdir -p "$out"

build() {
  local preset=$1 log=build/$1-build.log
  mkdir -p build
  cmake --preset "$preset" >"$log" 2>&1 || { cat "$log" >&2; fail "configuring $preset failed"; }
  if ! cmake --build --preset "$preset" >>"$log" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    fail "the $preset build failed (log: $log)"
  fi
}

echo "Debian package"
build package
rm -rf build/package/cpack
(cd build/package && cpack -G DEB -B "$PWD/cpack" >cpack.log 2>&1) ||
  { cat build/package/cpack.log >&2; fail "cpack failed"; }
cp build/package/cpack/zelta_*.deb "$out"/
if [[ $only == deb ]]; then
  ls -l "$out"/zelta_*.deb
  exit 0
fi

version=""
for width in 64 32; do
  echo "Windows $width-bit zip"
  preset=package-win$width
  build "$preset"
  version=$(sed -n 's/^!define ZELTA_VERSION "\(.*\)"$/\1/p' "build/$preset/zelta-version.nsh")
  [[ -n $version ]] || fail "no version in build/$preset/zelta-version.nsh"
  stage=build/$preset/stage/zelta-$version-win$width
  rm -rf "build/$preset/stage"
  cmake --install "build/$preset" --prefix "$stage" --strip >/dev/null ||
    fail "installing $preset failed"
  # Windows editors expect CR LF.
  sed -i 's/\r\?$/\r/' "$stage/README.txt" "$stage/LICENSE.txt"
  (cd "build/$preset/stage" && zip -qr -X "../../../$out/zelta-$version-win$width.zip" "zelta-$version-win$width")
done

echo "Windows installer"
makensis -V2 -NOCD \
  "-DSTAGE64=build/package-win64/stage/zelta-$version-win64" \
  "-DSTAGE32=build/package-win32/stage/zelta-$version-win32" \
  "-DVERSION_FILE=build/package-win64/zelta-version.nsh" \
  "-DOUTFILE=$out/zelta-$version-setup.exe" \
  packaging/windows/zelta.nsi || fail "makensis failed"

echo "Packages in $out:"
ls -l "$out"
