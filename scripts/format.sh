#!/usr/bin/env bash
# Checks that every C and C++ source in the repository is formatted as .clang-format says, with
# Debian's clang-format 14 (another version formats some constructs differently). Prints the files
# that differ and fails; --fix formats them in place instead.
#
#   bash scripts/format.sh          # check (part of scripts/test.sh, --quick included)
#   bash scripts/format.sh --fix    # format the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."

fix=""
case ${1:-} in
  "") ;;
  --fix) fix=yes ;;
  *)
    echo "usage: bash scripts/format.sh [--fix]" >&2
    exit 64
    ;;
esac

bash scripts/deps.sh clang-format-14 >/dev/null || { echo "format.sh: could not install clang-format-14" >&2; exit 1; }
clang_format=clang-format-14

# The tracked sources, and new ones not yet added (ignored files such as build/ stay out).
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
  '*.cpp' '*.cc' '*.c' '*.h' '*.hpp')
existing=()
for f in "${files[@]}"; do
  [[ -f $f ]] && existing+=("$f")  # deleted but not yet committed: nothing to check
done
# One clang-format per batch of files; each file that differs gets one complaint.
mkdir -p build
report=build/format-report.txt
rc=0
printf '%s\0' "${existing[@]}" |
  xargs -0 -r -n 40 -P 2 "$clang_format" --style=file --dry-run --Werror --ferror-limit=1 \
    >"$report" 2>&1 || rc=$?
mapfile -t differ < <(
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if ((rc != 0 && ${#differ[@]} == 0)); then
  cat "$report" >&2
  echo "format: $clang_format failed" >&2
  exit 1
fi
if ((${#differ[@]} == 0)); then
  echo "format: all ${#existing[@]} sources match .clang-format"
  exit 0
fi
if [[ -n $fix ]]; then
  "$clang_format" --style=file -i "${differ[@]}"
  printf 'formatted %s\n' "${differ[@]}"
  echo "format: formatted ${#differ[@]} of ${#existing[@]} sources"
  exit 0
fi
printf '  %s\n' "${differ[@]}" >&2
echo "format: ${#differ[@]} of ${#existing[@]} sources differ from .clang-format." \
  "Fix: bash scripts/format.sh --fix (or $clang_format -i FILE)" >&2
exit 1
