#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*.cpp, and src/views/*/fuzz/*.cpp for a view's own parser; clang +
# libFuzzer) in the fuzz preset and runs each one briefly. Fails when a target does not build or
# finds a crash, a leak or undefined behaviour.
#   FUZZ_SECONDS  run time per target (default 5)
# Corpora grow under build/fuzz/corpus/<target>; seeds in fuzz/corpus/<target> are read as well.
# A failing input is saved under build/fuzz/artifacts/<target>/. Extra libFuzzer flags for one target
# go into fuzz/<target>.options, one a line; folders of the repository whose files are seeds too
# (the scenarios, say) go into fuzz/<target>.seeds, one a line.
#   bash scripts/fuzz.sh [--build | --run]   # both, or only building, or only running (built)
set -euo pipefail
cd "$(dirname "$0")/.."

phase=${1:-all}
case $phase in
  all | --build | --run) phase=${phase#--} ;;
  *) echo "usage: bash scripts/fuzz.sh [--build | --run]" >&2; exit 64 ;;
esac

seconds=${FUZZ_SECONDS:-5}

shopt -s nullglob
# A view's own parser is fuzzed beside it (src/views/*/fuzz/): fuzz/ stands below the views.
sources=(fuzz/*.cpp src/views/*/fuzz/*.cpp)
if ((${#sources[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi

targets=()
for src in "${sources[@]}"; do
  targets+=("zelta-fuzz-$(basename "$src" .cpp)")
done

if [[ $phase != run ]]; then
  cmake --preset fuzz >/dev/null
  log=build/fuzz/build.log
  if ! cmake --build --preset fuzz --target "${targets[@]}" >"$log" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    echo "fuzz: building the targets failed (log: $log)" >&2
    exit 1
  fi
  echo "fuzz: built ${targets[*]}"
  [[ $phase == build ]] && exit 0
fi

failed=()
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  binary=build/fuzz/fuzz/zelta-fuzz-$name
  corpus=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  dirs=("$corpus")
  if [[ -d fuzz/corpus/$name ]]; then
    dirs+=("fuzz/corpus/$name")
  fi
  if [[ -f fuzz/$name.seeds ]]; then
    while read -r seeds; do
      [[ -d $seeds ]] && dirs+=("$seeds")
    done < <(grep -v -e '^#' -e '^[[:space:]]*$' "fuzz/$name.seeds")
  fi
  options=()
  if [[ -f fuzz/$name.options ]]; then
    mapfile -t options < <(grep -v -e '^#' -e '^[[:space:]]*$' "fuzz/$name.options")
  fi
  echo "== fuzz $name (${seconds}s)"
  if ! "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "${options[@]}" "${dirs[@]}" \
      2>"$artifacts/log.txt"; then
    tail -n 40 "$artifacts/log.txt"
    failed+=("$name")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/log.txt" || true
  fi
done

if ((${#failed[@]} != 0)); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#sources[@]} targets ran clean"
