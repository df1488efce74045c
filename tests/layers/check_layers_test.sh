#!/bin/bash
# check_layers.sh on small trees: it passes a clean one and names each kind of include out of place.
set -u
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# tree NAME: a clean tree of every layer, the benchmarks and a view.
tree() {
  local at="$scratch/$1"
  mkdir -p "$at"/src/{platform/sim,util,drive,app/bench,views/cli} "$at"/bench "$at"/fuzz
  printf '#include <windows.h>\n#include "platform/platform.h"\n' > "$at/src/platform/sim/sim_pc.cpp"
  printf '#include "platform/platform.h"\n#include "util/hi_timer.h"\n' > "$at/src/util/os_info.cpp"
  printf '#include "util/os_info.h"\n#include "drive/atapi_device.h"\n' > "$at/src/drive/atapi.cpp"
  printf '#include "zelta_version.h"\n#include "drive/atapi_device.h"\n#include <QtCore>\n' \
    > "$at/src/views/cli/fine.cpp"
  printf '#include "app/bench/bench_run.h"\n#include <vector>\n' > "$at/src/app/bench/run.cpp"
  printf '#include "app/bench/bench_run.h"\n' > "$at/bench/run_all.cpp"
  echo "$at"
}

# expect NAME FILE TEXT MESSAGE: TEXT added to FILE of a clean tree makes the check fail with MESSAGE.
expect() {
  local at
  at=$(tree "$1")
  printf '%s\n' "$3" >> "$at/$2"
  local out
  out=$(bash "$check" "$at" 2>&1)
  local code=$?
  if [ "$code" -eq 0 ] || [[ $out != *"$4"* ]]; then
    echo "FAIL $1: exit $code, expected \"$4\" in:"
    echo "$out"
    failed=1
  fi
}

clean=$(tree clean)
if ! out=$(bash "$check" "$clean" 2>&1); then
  echo "FAIL clean tree refused:"
  echo "$out"
  failed=1
fi

expect AppIncludesAView src/app/bench/run.cpp '#include "views/cli/console.h"' \
  'src/app includes views/cli/console.h'
expect DriveIncludesTheApp src/drive/atapi.cpp '#include "app/startup.h"' \
  'src/drive includes app/startup.h'
expect UtilIncludesTheDrive src/util/os_info.cpp '#  include "drive/drive_types.h"' \
  'src/util includes drive/drive_types.h'
expect PlatformIncludesUtil src/platform/sim/sim_pc.cpp '#include "util/hi_timer.h"' \
  'src/platform includes util/hi_timer.h'
expect AHeaderWithoutItsFolder src/drive/atapi.cpp '#include "windows_api.h"' \
  'named without its folder'
expect AppIncludesQt src/app/bench/run.cpp '#include <QWidget>' 'src/app includes Qt (<QWidget>)'
expect DriveIncludesAQtModule src/drive/atapi.cpp '#include <QtWidgets/QLabel>' 'includes Qt'
expect PlatformIncludesTheWindowApi src/platform/sim/sim_pc.cpp '#include <commctrl.h>' \
  'Win32 window API (<commctrl.h>)'
expect AppCallsTheWindowApi src/app/bench/run.cpp 'void Show(HWND window) {}' \
  'uses the Win32 window API or Qt'
expect BenchIncludesTheTerminal bench/run_all.cpp '#include "views/cli/commands.h"' \
  'bench/ includes a view'
expect FuzzIncludesAWindow fuzz/walk.cpp '#include "views/qt/theme.h"' 'fuzz/ includes a view'

[ "$failed" -eq 0 ] && echo "check_layers: every case as expected"
exit "$failed"
